// Exports read back by FFmpeg's own decoders, against the sources' decodes
// made ahead by the ffmpeg tool: Apple Lossless is bit-exact to the source
// and keeps its bit depth; AAC keeps the source's length and its first
// sample where it was.

#include "Correlation.h"
#include "ExportTestSupport.h"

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

INSTANTIATE_TEST_SUITE_P(Sources, AacRoundTripTest,
                         ::testing::Values(AacCase{"Song.flac", 2, 44100}, AacCase{"mono.wav", 1, 22050},
                                           AacCase{"surround.flac", 2, 48000}));
