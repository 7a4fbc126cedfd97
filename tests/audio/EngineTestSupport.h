#pragma once
// Helpers for the engine's tests: buffers whose every sample says where it
// came from, a log of completions, an offline engine with one node, and
// SDL's disk driver, which writes what a device would have played to a file.

#include "audio/AudioEngine.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lyre::test {

// Channel c of frame i holds (c == 0 ? 1 : -1) * (base + i): distinct, exact
// integers in float, so an output can be traced back to its source frames.
inline std::shared_ptr<AudioPCMBuffer> rampBuffer(const AudioFormat& format, std::uint32_t frames, float base)
{
    auto buffer = std::make_shared<AudioPCMBuffer>(format, frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t c = 0; c < format.channelCount(); ++c)
        for (std::uint32_t i = 0; i < frames; ++i)
            buffer->floatChannelData()[c][i] = (c == 0 ? 1.0f : -1.0f) * (base + float(i));
    return buffer;
}

inline std::string currentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Which completions ran, in order, and on which threads.
class CompletionLog {
public:
    std::function<void()> completion(int id)
    {
        return [this, id] {
            std::scoped_lock lock(mutex_);
            ids_.push_back(id);
            threads_.push_back(std::this_thread::get_id());
            names_.push_back(currentThreadName());
            changed_.notify_all();
        };
    }

    // Waits for `count` completions; gives up after a long while so that a
    // lost completion fails the test instead of hanging it.
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return ids_.size() >= count; });
    }

    std::vector<int> ids() const
    {
        std::scoped_lock lock(mutex_);
        return ids_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::scoped_lock lock(mutex_);
        return threads_;
    }
    std::vector<std::string> names() const
    {
        std::scoped_lock lock(mutex_);
        return names_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> ids_;
    std::vector<std::thread::id> threads_;
    std::vector<std::string> names_;
};

// Deinterleaved output gathered from offline rendering.
struct Rendered {
    std::vector<std::vector<float>> channels;
    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// An offline engine, started, with one node connected in `format`.
struct OfflineRig {
    explicit OfflineRig(AudioFormat format = AudioFormat::standard(1000, 2))
        : format(format), engine(std::make_unique<AudioEngine>(AudioEngine::Output::Offline)),
          node(std::make_shared<AudioPlayerNode>())
    {
        engine->attachNode(node);
        engine->connect(node, engine->mainMixerNode(), format);
        engine->start();
        out.channels.resize(format.channelCount());
    }

    // Renders `frames` frames in pulls of `chunk` and appends them to `out`.
    void render(std::uint32_t frames, std::uint32_t chunk = 64)
    {
        std::vector<std::vector<float>> planes(format.channelCount(), std::vector<float>(chunk));
        std::vector<float*> pointers;
        for (auto& plane : planes)
            pointers.push_back(plane.data());
        while (frames > 0) {
            const std::uint32_t count = std::min(frames, chunk);
            engine->renderOffline(pointers.data(), count);
            for (std::size_t c = 0; c < planes.size(); ++c)
                out.channels[c].insert(out.channels[c].end(), planes[c].begin(), planes[c].begin() + count);
            frames -= count;
        }
    }

    std::shared_ptr<AudioPCMBuffer> schedule(std::uint32_t frames, float base, CompletionLog& log, int id)
    {
        auto buffer = rampBuffer(format, frames, base);
        node->scheduleBuffer(buffer, log.completion(id));
        return buffer;
    }

    std::int64_t playerSampleTime() const
    {
        const auto nodeTime = node->lastRenderTime();
        const auto playerTime = nodeTime ? node->playerTimeForNodeTime(*nodeTime) : std::nullopt;
        return playerTime ? playerTime->sampleTime : -1;
    }

    AudioFormat format;
    std::unique_ptr<AudioEngine> engine;
    std::shared_ptr<AudioPlayerNode> node;
    Rendered out;
};

// The expected output: `source`'s frames [from, from + count) scaled by `volume`.
inline void expectFrames(const Rendered& out, std::size_t at, const AudioPCMBuffer& source, std::uint32_t from,
                         std::uint32_t count, float volume = 1.0f)
{
    ASSERT_LE(at + count, out.frames());
    for (std::size_t c = 0; c < out.channels.size(); ++c)
        for (std::uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(out.channels[c][at + i], source.floatChannelData()[c][from + i] * volume)
                << "channel " << c << ", output frame " << at + i;
}

inline void expectSilence(const Rendered& out, std::size_t at, std::size_t count)
{
    ASSERT_LE(at + count, out.frames());
    for (std::size_t c = 0; c < out.channels.size(); ++c)
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(out.channels[c][at + i], 0.0f) << "channel " << c << ", output frame " << at + i;
}

// SDL reads its driver from the environment when its audio starts, so a
// test sets it before building the engine.
struct SdlDriver {
    explicit SdlDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    ~SdlDriver() { unsetenv("SDL_AUDIODRIVER"); }
};

// SDL's disk driver, writing into `path`.
struct SdlDiskDevice {
    explicit SdlDiskDevice(const QString& path) : driver("disk")
    {
        setenv("SDL_DISKAUDIOFILE", path.toLocal8Bit().constData(), 1);
    }
    ~SdlDiskDevice() { unsetenv("SDL_DISKAUDIOFILE"); }
    SdlDriver driver;
};

inline std::vector<float> readFloats(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace lyre::test
