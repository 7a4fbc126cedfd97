// The SDL2 output, through SDL's own disk driver, which writes what the
// device would have played to a file: no sound card needed. SDL reads its
// driver from the environment when its audio starts, so each test sets it
// before building the engine.

#include "EngineTestSupport.h"

#include "core/Error.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>

using namespace lyre;
using namespace lyre::test;

namespace {

struct SdlDriver {
    explicit SdlDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    ~SdlDriver() { unsetenv("SDL_AUDIODRIVER"); }
};

std::vector<float> readFloats(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace

TEST(SdlAudioOutput, PlaysTheMixInterleavedThroughTheDevice)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("device.raw"));
    SdlDriver driver("disk");
    setenv("SDL_DISKAUDIOFILE", path.toLocal8Bit().constData(), 1);
    const AudioFormat format = AudioFormat::standard(8000, 2);
    CompletionLog log;
    const auto buffer = rampBuffer(format, 800, 1);
    {
        AudioEngine engine(AudioEngine::Output::Sdl);
        auto node = std::make_shared<AudioPlayerNode>();
        engine.attachNode(node);
        engine.connect(node, engine.mainMixerNode(), format);
        engine.mainMixerNode().setOutputVolume(0.5f);
        engine.start();
        node->scheduleBuffer(buffer, log.completion(0));
        node->play();
        ASSERT_TRUE(log.waitFor(1));
        EXPECT_TRUE(node->lastRenderTime());
        EXPECT_TRUE(engine.isRunning()) << "a healthy device was taken for a removed one";
        engine.stop();
    }
    unsetenv("SDL_DISKAUDIOFILE");

    // The device may have played silence before the node started.
    const std::vector<float> written = readFloats(path);
    const auto first = std::find_if(written.begin(), written.end(), [](float s) { return s != 0; });
    ASSERT_GE(written.end() - first, 1600) << "the buffer did not reach the device whole";
    const std::size_t at = std::size_t(first - written.begin());
    EXPECT_EQ(at % 2, 0u) << "frames are out of step with the channels";
    for (std::uint32_t i = 0; i < 800; ++i) {
        ASSERT_EQ(written[at + 2 * i], buffer->floatChannelData()[0][i] * 0.5f) << "frame " << i;
        ASSERT_EQ(written[at + 2 * i + 1], buffer->floatChannelData()[1][i] * 0.5f) << "frame " << i;
    }
}

TEST(SdlAudioOutput, StartSaysWhyNoDeviceCouldBeOpened)
{
    SdlDriver driver("no-such-driver");
    AudioEngine engine(AudioEngine::Output::Sdl);
    auto node = std::make_shared<AudioPlayerNode>();
    engine.attachNode(node);
    engine.connect(node, engine.mainMixerNode(), AudioFormat::standard(44100, 2));
    try {
        engine.start();
        FAIL() << "started without a device";
    } catch (const Error& error) {
        EXPECT_TRUE(error.recoverySuggestion().contains(QStringLiteral("no-such-driver"))) << error.what();
    }
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(node->lastRenderTime());
}
