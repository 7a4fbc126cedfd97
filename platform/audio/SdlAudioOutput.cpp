// The SDL2 output: one SDL audio device per engine, the system's current
// default, opened for interleaved float in the engine's rate and channel
// count; SDL converts that to whatever the device takes.
//
// Threads: SDL's device thread calls fill (the render thread). The engine's
// control threads open, pause and close the device; its callback thread
// polls the device's status in watch. SDL's audio calls are not made from
// several threads at once: sdlMutex() serialises them across every engine.
//
// Resting is SDL's pause: the device stays open and SDL's own thread goes
// on feeding it silence at the device's pace without calling back, so none
// of ours wakes, and unpausing gives the next period to our callback.

#include "AudioOutput.h"

#include "core/Error.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace lyre {

namespace {

std::mutex& sdlMutex()
{
    static std::mutex mutex;
    return mutex;
}

Error sdlError(const char* context)
{
    return Error::make(QStringLiteral("%1: %2").arg(QString::fromUtf8(context), QString::fromUtf8(SDL_GetError())));
}

// SDL counts the users of its audio subsystem; each output is one.
class SdlAudioSubsystem {
public:
    SdlAudioSubsystem()
    {
        std::scoped_lock lock(sdlMutex());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw sdlError("The audio system could not be started");
    }
    ~SdlAudioSubsystem()
    {
        std::scoped_lock lock(sdlMutex());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
    SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
};

// An open device; closing it waits for SDL's device thread to leave the callback.
class SdlAudioDevice {
public:
    explicit SdlAudioDevice(SDL_AudioDeviceID id) : id_(id) {}
    ~SdlAudioDevice()
    {
        std::scoped_lock lock(sdlMutex());
        SDL_CloseAudioDevice(id_);
    }
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
    SDL_AudioDeviceID id() const { return id_; }

private:
    SDL_AudioDeviceID id_;
};

class SdlAudioOutput final : public AudioOutput {
public:
    void start(const AudioFormat& format, AudioRenderer& renderer) override
    {
        stop();
        SDL_AudioSpec wanted{};
        wanted.freq = int(std::lround(format.sampleRate()));
        wanted.format = AUDIO_F32SYS;
        wanted.channels = Uint8(format.channelCount());
        wanted.samples = 1024;
        wanted.callback = &SdlAudioOutput::callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        std::scoped_lock lock(sdlMutex());
        // Opened paused: the callback is not called before setPulling(true),
        // so what it reads is in place by then.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (id == 0)
            throw sdlError("The audio device could not be opened");
        renderer_ = &renderer;
        channelCount_ = format.channelCount();
        scratch_ = std::make_unique<AudioPCMBuffer>(format, std::max<std::uint32_t>(obtained.samples, 256));
        device_ = std::make_unique<SdlAudioDevice>(id);
    }

    void stop() override { device_.reset(); }

    // Pausing takes the lock SDL holds around each callback, so a callback in
    // progress has ended when it returns.
    void setPulling(bool pulling) override
    {
        if (!device_)
            return;
        std::scoped_lock lock(sdlMutex());
        SDL_PauseAudioDevice(device_->id(), pulling ? 0 : 1);
    }

    // SDL marks a device it lost as stopped (and goes on calling back at the
    // device's pace with nothing heard).
    void watch() override
    {
        if (!device_)
            return;
        std::scoped_lock lock(sdlMutex());
        if (SDL_GetAudioDeviceStatus(device_->id()) == SDL_AUDIO_STOPPED)
            renderer_->outputRemoved();
    }
    // SDL goes on feeding a paused device, and so learns that it went away.
    bool watchesWhileResting() const override { return true; }

private:
    static void callback(void* userdata, Uint8* stream, int length)
    {
        auto& self = *static_cast<SdlAudioOutput*>(userdata);
        const auto frames = std::uint32_t(std::size_t(length) / (sizeof(float) * self.channelCount_));
        self.fill(reinterpret_cast<float*>(stream), frames);
    }

    void fill(float* interleaved, std::uint32_t frames) noexcept
    {
        float* const* planes = scratch_->floatChannelData();
        while (frames > 0) {
            const std::uint32_t count = std::min(frames, scratch_->frameCapacity());
            renderer_->render(planes, count);
            for (std::uint32_t i = 0; i < count; ++i)
                for (std::uint32_t c = 0; c < channelCount_; ++c)
                    *interleaved++ = planes[c][i];
            frames -= count;
        }
    }

    SdlAudioSubsystem subsystem_;
    // Set while the device is closed; read by SDL's device thread while it is open.
    AudioRenderer* renderer_ = nullptr;
    std::uint32_t channelCount_ = 0;
    std::unique_ptr<AudioPCMBuffer> scratch_;
    std::unique_ptr<SdlAudioDevice> device_;
};

} // namespace

std::unique_ptr<AudioOutput> makeSdlAudioOutput()
{
    return std::make_unique<SdlAudioOutput>();
}

} // namespace lyre
