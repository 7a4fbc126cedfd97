// The SDL2 output, through SDL's own disk driver, which writes what the
// device would have played to a file: no sound card needed.

#include "EngineTestSupport.h"

#include "core/Error.h"

#include <QTemporaryDir>

using namespace lyre;
using namespace lyre::test;

TEST(SdlAudioOutput, PlaysTheMixInterleavedThroughTheDevice)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("device.raw"));
    // Stereo at 8000 Hz, and 800 frames of ramp, so the device must receive 1600 interleaved
    // samples for the buffer.
    const AudioFormat format = AudioFormat::standard(8000, 2);
    CompletionLog log;
    const auto buffer = rampBuffer(format, 800, 1);
    {
        // The device and the engine live only in this block, so both are destroyed before the
        // written file is read below.
        const SdlDiskDevice device(path);
        AudioEngine engine(AudioEngine::Output::Sdl);
        auto node = std::make_shared<AudioPlayerNode>();
        engine.attachNode(node);
        engine.connect(node, engine.mainMixerNode(), format);
        // With the mixer at half volume, every written sample must equal the buffer's sample times
        // 0.5, which the loop below checks.
        engine.mainMixerNode().setOutputVolume(0.5f);
        engine.start();
        node->scheduleBuffer(buffer, log.completion(0));
        node->play();
        // Waits until completion 0 has been reported once, meaning the node has finished with the
        // buffer.
        ASSERT_TRUE(log.waitFor(1));
        EXPECT_TRUE(node->lastRenderTime());
        EXPECT_TRUE(engine.isRunning()) << "a healthy device was taken for a removed one";
        engine.stop();
    }

    // The device may have played silence before the node started.
    const std::vector<float> written = readFloats(path);
    // The first non-zero sample marks where the buffer starts; any leading zeros are the silence
    // played before the node began.
    const auto first = std::find_if(written.begin(), written.end(), [](float s) { return s != 0; });
    // 800 frames times 2 channels gives at least 1600 samples from the first non-zero one to the
    // end of the file.
    ASSERT_GE(written.end() - first, 1600) << "the buffer did not reach the device whole";
    const std::size_t at = std::size_t(first - written.begin());
    // Interleaved stereo alternates left and right, so the buffer's first (left) sample must sit
    // at an even index.
    EXPECT_EQ(at % 2, 0u) << "frames are out of step with the channels";
    for (std::uint32_t i = 0; i < 800; ++i) {
        // Frame i has its left sample at at + 2i and its right at at + 2i + 1; for example, frame
        // 3 reads at + 6 and at + 7.
        ASSERT_EQ(written[at + 2 * i], buffer->floatChannelData()[0][i] * 0.5f) << "frame " << i;
        ASSERT_EQ(written[at + 2 * i + 1], buffer->floatChannelData()[1][i] * 0.5f) << "frame " << i;
    }
}

// A driver name that doesn't exist must make start throw an Error whose recovery suggestion names
// that driver.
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
    // A failed start leaves the engine stopped, and the node never rendered.
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(node->lastRenderTime());
}
