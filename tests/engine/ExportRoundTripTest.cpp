// Exports read back by FFmpeg's own decoders, against the sources' decodes
// made ahead by the ffmpeg tool: Apple Lossless is bit-exact to the source
// and keeps its bit depth; AAC keeps the source's length and its first
// sample where it was.

#include "Correlation.h"
#include "ExportTestSupport.h"
#include "MediaFixtures.h"

#include <cmath>
#include <cstring>

using namespace lyre;
using namespace lyre::test;

namespace {

struct LosslessCase {
    const char* fixture;
    const char* rawFormat; // how both sides are decoded for comparison
    AVSampleFormat packed; // the same, as FFmpeg names it
    const char* sampleFormat;
    const char* bits;
    friend void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.fixture; }
};

class LosslessRoundTripTest : public ExportTest, public ::testing::WithParamInterface<LosslessCase> {};

std::shared_ptr<AudioExporter> exportToEnd(const char* fixture, std::uint32_t format)
{
    auto exporter = makeExporter(fixture, format);
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);
    EXPECT_EQ(delegate->error, std::nullopt);
    return exporter;
}

std::vector<float> firstChannel(const QByteArray& interleaved, int channels)
{
    std::vector<float> samples(std::size_t(interleaved.size()) / sizeof(float) / std::size_t(channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        std::memcpy(&samples[i], interleaved.constData() + (i * std::size_t(channels)) * sizeof(float), sizeof(float));
    return samples;
}

} // namespace

TEST_P(LosslessRoundTripTest, AppleLosslessIsBitExactAtTheSourcesDepth)
{
    auto exporter = exportToEnd(GetParam().fixture, kAudioFormatAppleLossless);

    const auto probed = probe(exporter->outputPath());
    EXPECT_EQ(probed["codec_name"], "alac");
    EXPECT_EQ(probed["major_brand"], "M4A ");
    EXPECT_EQ(probed["sample_fmt"], GetParam().sampleFormat);
    EXPECT_EQ(probed["bits_per_raw_sample"], GetParam().bits);
    const QByteArray source = referenceSamples(GetParam().fixture, GetParam().rawFormat);
    const QByteArray exported = decodedSamples(exporter->outputPath(), GetParam().packed);
    ASSERT_FALSE(source.isEmpty());
    EXPECT_EQ(exported.size(), source.size());
    EXPECT_TRUE(exported == source) << "samples differ";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LosslessRoundTripTest,
    ::testing::Values(LosslessCase{"Song.flac", "s16le", AV_SAMPLE_FMT_S16, "s16p", "16"},
                      LosslessCase{"deep24.flac", "s32le", AV_SAMPLE_FMT_S32, "s32p", "24"},
                      LosslessCase{"mono.wav", "s16le", AV_SAMPLE_FMT_S16, "s16p", "16"},
                      LosslessCase{"long.flac", "s16le", AV_SAMPLE_FMT_S16, "s16p", "16"},
                      // frames that meet a buffer without room for them
                      LosslessCase{"varying.mka", "s16le", AV_SAMPLE_FMT_S16, "s16p", "16"},
                      // frames longer than a whole ten-second buffer
                      LosslessCase{"huge.mka", "s16le", AV_SAMPLE_FMT_S16, "s16p", "16"}));

struct AacCase {
    const char* fixture;
    int channels;
    int sampleRate;
    friend void PrintTo(const AacCase& c, std::ostream* os) { *os << c.fixture; }
};

class AacRoundTripTest : public ExportTest, public ::testing::WithParamInterface<AacCase> {};

TEST_P(AacRoundTripTest, AacKeepsTheSourcesLengthAndStartsWithItsFirstSample)
{
    auto exporter = exportToEnd(GetParam().fixture, kAudioFormatMPEG4AAC);

    const auto probed = probe(exporter->outputPath());
    EXPECT_EQ(probed["codec_name"], "aac");
    EXPECT_EQ(probed["major_brand"], "M4A ");
    EXPECT_EQ(probed["channels"], QString::number(GetParam().channels));
    EXPECT_EQ(probed["sample_rate"], QString::number(GetParam().sampleRate));
    const QByteArray source = referenceSamples(GetParam().fixture, "f32le"); // in the export's channels
    const QByteArray exported = decodedSamples(exporter->outputPath(), AV_SAMPLE_FMT_FLT);
    // The track records the source's length; the decoder may still hand out
    // the encoder's last block whole.
    const qsizetype bytesPerFrame = qsizetype(sizeof(float)) * GetParam().channels;
    EXPECT_EQ(probed["duration_ts"], QString::number(source.size() / bytesPerFrame));
    EXPECT_GE(exported.size(), source.size());
    EXPECT_LT(exported.size(), source.size() + 1024 * bytesPerFrame);
    EXPECT_EQ(test::bestLag(firstChannel(source, GetParam().channels), firstChannel(exported, GetParam().channels), 4096, 8192, 2048), 0);
}

// Two encodes joined end to end: the export keeps the shape it opened with
// (stereo at the first rate) and carries every part over, the mono part
// mixed up, the 22.05 kHz part resampled, as the ffmpeg tool decodes them.
TEST_F(ExportTest, AStreamThatChangesPartwayIsExportedWhole)
{
    struct Case {
        const char* name;
        std::size_t lengthTolerance; // the resampler's delay where ffmpeg restarts it
        float tolerance;             // what the export's 16 or 24 bits round off
    };
    const Case cases[] = {{"join-channels.mp2", 0, 1.0f / 32768}, {"join-channels.aac", 0, 1.0f / 8388608},
                          {"join-rates.aac", 64, 0.0f}};
    for (const Case& c : cases) {
        auto exporter = AudioExporter::create(Url::fileURLWithPath(fixture(c.name)), 0, kAudioFormatAppleLossless);
        auto delegate = std::make_shared<RecordingDelegate>();
        exporter->setDelegate(delegate);
        runToFinish(*exporter, *delegate);
        EXPECT_EQ(delegate->error, std::nullopt) << c.name;
        EXPECT_EQ(probe(exporter->outputPath())["channels"], "2") << c.name;
        EXPECT_EQ(probe(exporter->outputPath())["sample_rate"], "44100") << c.name;

        const QByteArray exported = decodedSamples(exporter->outputPath(), AV_SAMPLE_FMT_FLT);
        const auto reference = referenceDecode(fixture(c.name), 2);
        std::vector<float> left(std::size_t(exported.size()) / sizeof(float) / 2);
        for (std::size_t i = 0; i < left.size(); ++i)
            std::memcpy(&left[i], exported.constData() + 2 * i * sizeof(float), sizeof(float));
        ASSERT_NEAR(double(left.size()), double(reference[0].size()), double(c.lengthTolerance)) << c.name;
        if (c.lengthTolerance > 0) {
            // Aligned where the change lies well behind.
            EXPECT_LE(std::abs(bestLag(reference[0], left, 44100 * 2, 8192, 64)), 32) << c.name;
            continue;
        }
        float largest = 0;
        for (std::size_t i = 0; i < left.size(); ++i)
            largest = std::max(largest, std::abs(left[i] - reference[0][i]));
        EXPECT_LE(largest, c.tolerance) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, AacRoundTripTest,
                         ::testing::Values(AacCase{"Song.flac", 2, 44100}, AacCase{"mono.wav", 1, 22050},
                                           AacCase{"surround.flac", 2, 48000}));
