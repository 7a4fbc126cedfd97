// The m4a writer, checked by reading its files back with FFmpeg's demuxer and
// decoders, as the music library and other players will.

#include "Correlation.h"
#include "DecodedAudio.h"
#include "audio/AudioFile.h"
#include "audio/FileOutput.h"
#include "core/Error.h"
#include "ffmpeg/FFmpeg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace lyre {
namespace {

// The rate every file here uses unless a case sets its own.
constexpr double kRate = 44100;

// Float PCM input at kRate; sourceBits 0 leaves the source depth unset, which the
// unknownDepthStereo case shows is stored as 24 bits.
AudioFileSettings settingsFor(std::uint32_t format, std::uint32_t channels, int sourceBits = 0)
{
    AudioFileSettings s;
    s.formatID = format;
    s.sampleRate = kRate;
    s.numberOfChannels = channels;
    s.linearPCMIsFloat = true;
    s.sourceBitsPerSample = sourceBits;
    return s;
}

// Planar samples, written through the file in buffers of `chunk` frames.
using Planes = std::vector<std::vector<float>>;

// Copies each channel's next n frames into one reused buffer and writes it; the last buffer is
// short, e.g. 10000 frames in chunks of 777 give twelve full buffers and one of 676. planes needs
// one non-empty vector per channel of the file.
void writeAll(AudioFile& file, const Planes& planes, std::uint32_t chunk)
{
    const auto frames = std::uint32_t(planes[0].size());
    AudioPCMBuffer buffer(file.processingFormat(), chunk);
    for (std::uint32_t at = 0; at < frames; at += chunk) {
        const std::uint32_t n = std::min(chunk, frames - at);
        for (std::size_t ch = 0; ch < planes.size(); ++ch)
            std::copy_n(planes[ch].begin() + at, n, buffer.floatChannelData()[ch]);
        buffer.setFrameLength(n);
        file.writeFromBuffer(buffer);
    }
}

// Integers of a `bits`-deep source: the extremes first, then noise over the whole range.
std::vector<std::vector<std::int32_t>> sourceIntegers(int bits, int channels, int frames)
{
    // The largest signed value at this depth: 32767 for 16 bits, 8388607 for 24; the range runs
    // from -top - 1 to top.
    const std::int32_t top = (1 << (bits - 1)) - 1;
    // Seeded from depth and channel count, so each case's noise is the same on every run.
    std::mt19937 random(std::uint32_t(bits * 31 + channels));
    std::uniform_int_distribution<std::int32_t> any(-top - 1, top);
    std::vector<std::vector<std::int32_t>> out(static_cast<std::size_t>(channels));
    for (auto& plane : out) {
        // Seven fixed values come first, so a plane holds at least seven frames whatever frames
        // says.
        plane = {-top - 1, top, 0, -1, 1, top - 1, -top};
        while (int(plane.size()) < frames)
            plane.push_back(any(random));
    }
    return out;
}

// Writes integers of a `gridBits`-deep source to an Apple Lossless file at a
// `sourceBits` setting, as floats, `chunk` frames per buffer.
void writeAppleLossless(const QString& path, const std::vector<std::vector<std::int32_t>>& ints, int gridBits,
                        int sourceBits, std::uint32_t chunk)
{
    // One step of the grid: 2^-15 for 16 bits, so -32768 maps to exactly -1.0 and 32767 to
    // 32767/32768; every integer of up to 24 bits is exact as a float.
    const float unit = std::ldexp(1.0f, -(gridBits - 1));
    Planes planes(ints.size());
    for (std::size_t ch = 0; ch < ints.size(); ++ch)
        for (std::int32_t v : ints[ch])
            planes[ch].push_back(float(v) * unit);
    // The writer is told sourceBits, which may differ from gridBits, as in the unknown-depth case.
    AudioFile file(path, settingsFor(kAudioFormatAppleLossless, std::uint32_t(ints.size()), sourceBits));
    writeAll(file, planes, chunk);
    // Closing here finishes the file before the caller decodes it.
    file.close();
}

struct LosslessCase {
    const char* name;
    int sourceBits;    // the setting
    int gridBits;      // the depth the test's samples come from
    int channels;
    int frames;
    std::uint32_t chunk;
    const char* storedFormat;
    int storedBits;
};

class LosslessRoundTrip : public testing::TestWithParam<LosslessCase> {};

// Decodes with FFmpeg and checks the codec, stored sample format and depth, channels, length, and
// that each integer comes back unchanged.
TEST_P(LosslessRoundTrip, decodesToExactlyTheSamplesWrittenAtTheSourceDepth)
{
    const LosslessCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("out.m4a");
    const auto ints = sourceIntegers(c.gridBits, c.channels, c.frames);
    writeAppleLossless(path, ints, c.gridBits, c.sourceBits, c.chunk);
    const test::DecodedAudio decoded = test::decodeAudioFile(path);
    EXPECT_EQ(decoded.codecName, "alac");
    EXPECT_EQ(decoded.decodedFormat, c.storedFormat);
    EXPECT_EQ(decoded.bitsPerRawSample, c.storedBits);
    EXPECT_EQ(decoded.channels, c.channels);
    EXPECT_EQ(decoded.streamFrames, c.frames);
    ASSERT_EQ(decoded.integers.size(), ints.size());
    for (std::size_t ch = 0; ch < ints.size(); ++ch)
        EXPECT_EQ(decoded.integers[ch], ints[ch]) << "channel " << ch;
}

// 16-bit sources are stored as s16p; 24-bit and unknown depths as s32p holding 24 bits.
INSTANTIATE_TEST_SUITE_P(
    AudioFile, LosslessRoundTrip,
    testing::Values(
        // Buffers that don't divide the encoder's 4096-frame blocks, and a short last block.
        LosslessCase{"sixteenBitStereo", 16, 16, 2, 10000, 777, "s16p", 16},
        LosslessCase{"twentyFourBitMono", 24, 24, 1, 9000, 4096, "s32p", 24},
        LosslessCase{"unknownDepthStereo", 0, 24, 2, 5000, 5000, "s32p", 24},
        // Shorter than one block.
        LosslessCase{"sixteenBitShort", 16, 16, 2, 100, 64, "s16p", 16}),
    [](const auto& info) { return std::string(info.param.name); });

// A packet as the file holds it, or as an encoder gave it.
struct CodedPacket {
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    std::vector<std::uint8_t> data;
    // Defaulted equality compares time, duration and every byte.
    bool operator==(const CodedPacket&) const = default;
};

// The codec's configuration bytes and its packets in order.
struct CodedStream {
    std::vector<std::uint8_t> extradata;
    std::vector<CodedPacket> packets;
};

CodedPacket codedPacket(const AVPacket& packet)
{
    // Copies the payload so it survives av_packet_unref.
    return {packet.pts, packet.duration, std::vector<std::uint8_t>(packet.data, packet.data + packet.size)};
}

// What one Apple Lossless encoder, at the writer's settings, makes of a
// source's integers fed to it block after block: the reference that the
// writer's two encoders must give byte for byte.
CodedStream encodeWithOneEncoder(const std::vector<std::vector<std::int32_t>>& ints, int bits)
{
    // Settings chosen to match the writer's: the default layout for the channel count, the file's
    // rate as both sample rate and time base, and a global header so the configuration lands in
    // extradata for comparison.
    const AVCodec* codec = avcodec_find_encoder_by_name("alac");
    ff::CodecContext context(avcodec_alloc_context3(codec));
    av_channel_layout_default(&context->ch_layout, int(ints.size()));
    context->sample_rate = int(kRate);
    context->time_base = AVRational{1, int(kRate)};
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // 16-bit input goes in as s16p, any other depth as s32p.
    context->sample_fmt = bits == 16 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S32P;
    context->bits_per_raw_sample = bits;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("the reference encoder doesn't open");
    CodedStream coded;
    coded.extradata.assign(context->extradata, context->extradata + context->extradata_size);
    ff::Frame frame = ff::makeFrame();
    ff::Packet packet = ff::makePacket();
    const auto receive = [&] {
        // Drains every packet the encoder has ready; the loop ends when it has none left, or after
        // the flush at end of stream.
        while (avcodec_receive_packet(context.get(), packet.get()) >= 0) {
            coded.packets.push_back(codedPacket(*packet));
            av_packet_unref(packet.get());
        }
    };
    const int frames = int(ints[0].size());
    // Steps by the encoder's frame size; the last frame carries whatever remains.
    for (int at = 0; at < frames; at += context->frame_size) {
        av_frame_unref(frame.get());
        frame->format = context->sample_fmt;
        frame->nb_samples = std::min(context->frame_size, frames - at);
        // pts counts frames, matching the 1/rate time base.
        frame->pts = at;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        // Unref above and a fresh buffer here give each frame its own memory of the right size.
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw std::runtime_error("no memory");
        for (std::size_t ch = 0; ch < ints.size(); ++ch)
            for (int i = 0; i < frame->nb_samples; ++i) {
                const std::int32_t v = ints[ch][std::size_t(at + i)];
                if (bits == 16)
                    reinterpret_cast<std::int16_t*>(frame->extended_data[ch])[i] = std::int16_t(v);
                else
                    reinterpret_cast<std::int32_t*>(frame->extended_data[ch])[i] = std::int32_t(std::uint32_t(v) << 8);
            }
        avcodec_send_frame(context.get(), frame.get());
        receive();
    }
    // A null frame flushes the encoder, and the drain that follows collects its last packets.
    avcodec_send_frame(context.get(), nullptr);
    receive();
    return coded;
}

CodedStream packetsInFile(const QString& path)
{
    // Reads the first stream's extradata and every packet in file order.
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.toUtf8().constData(), nullptr, nullptr) != 0)
        throw std::runtime_error("the file doesn't open");
    const ff::FormatInput input(opened);
    const AVCodecParameters* parameters = opened->streams[0]->codecpar;
    CodedStream coded;
    coded.extradata.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
    ff::Packet packet = ff::makePacket();
    while (av_read_frame(opened, packet.get()) >= 0) {
        coded.packets.push_back(codedPacket(*packet));
        av_packet_unref(packet.get());
    }
    return coded;
}

struct PacketCase {
    const char* name;
    int bits;
    int channels;
    int frames;
    std::uint32_t chunk;
};

class AppleLosslessPackets : public testing::TestWithParam<PacketCase> {};

// The writer encodes Apple Lossless on two encoders, taking alternate blocks
// of a batch; the file must not show it.
TEST_P(AppleLosslessPackets, areThoseOfASingleEncoderByteForByte)
{
    const PacketCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("out.m4a");
    const auto ints = sourceIntegers(c.bits, c.channels, c.frames);
    // Source and grid depth are equal here, so the reference encoder gets exactly the integers the
    // writer received.
    writeAppleLossless(path, ints, c.bits, c.bits, c.chunk);
    const CodedStream expected = encodeWithOneEncoder(ints, c.bits);
    const CodedStream written = packetsInFile(path);
    EXPECT_EQ(written.extradata, expected.extradata);
    ASSERT_EQ(written.packets.size(), expected.packets.size());
    // One packet per 4096-frame block, rounded up: 69 * 4096 + 1234 frames give 70.
    ASSERT_EQ(expected.packets.size(), std::size_t((c.frames + 4095) / 4096));
    for (std::size_t i = 0; i < expected.packets.size(); ++i)
        EXPECT_TRUE(written.packets[i] == expected.packets[i]) << "packet " << i << " of " << expected.packets.size();
}

// The first case is 70 blocks in one buffer, two full batches and one of 6; the second, 163857
// frames in 10000-frame buffers, ends in a 17-frame block; the third, 32767 frames, ends in a
// block of 4095.
INSTANTIATE_TEST_SUITE_P(
    AudioFile, AppleLosslessPackets,
    testing::Values(
        // Batches of 32 blocks, full and partial, and a short last block.
        PacketCase{"sixteenBitStereoInOneBuffer", 16, 2, 69 * 4096 + 1234, 69 * 4096 + 1234},
        // Buffers that end inside a block, as the export's do.
        PacketCase{"sixteenBitStereoInBuffersOfTenThousand", 16, 2, 40 * 4096 + 17, 10000},
        PacketCase{"twentyFourBitMonoInBuffersOfNineThousand", 24, 1, 7 * 4096 + 4095, 9000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioFile, clipsValuesBeyondFullScaleAndSilencesNaN)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.m4a");
    // 1.0 and 1.5 lie beyond the 16-bit top and clip to 32767, -1.0 fits exactly, -1.5 clips to
    // -32768, NaN becomes 0, and 32767/32768 is the largest value that fits.
    const Planes planes{{1.0f, 1.5f, -1.0f, -1.5f, std::nanf(""), 32767.0f / 32768}};
    {
        // A 16-bit source, so the decoded integers are 16-bit values.
        AudioFile file(path, settingsFor(kAudioFormatAppleLossless, 1, 16));
        // A chunk of 16 exceeds the six frames, so one buffer holds them all.
        writeAll(file, planes, 16);
    }
    const test::DecodedAudio decoded = test::decodeAudioFile(path);
    EXPECT_EQ(decoded.integers.at(0), (std::vector<std::int32_t>{32767, 32767, -32768, -32768, 0, 32767}));
}

// A chirp after some silence: it correlates with itself at one lag only, so a
// decode that starts late or early shows by how much.
Planes chirp(int frames, int silence)
{
    // Both channels start as frames of silence.
    Planes planes(2, std::vector<float>(std::size_t(frames), 0.0f));
    for (int i = silence; i < frames; ++i) {
        const double t = (i - silence) / kRate;
        // The frequency, 200 + 4000 t Hz, keeps rising from 200 Hz, so no two lags look alike.
        const double phase = 2 * M_PI * (200 * t + 2000 * t * t);
        planes[0][std::size_t(i)] = float(0.5 * std::sin(phase));
        // The right channel is a quarter-scale cosine, so the channels differ and a swap would
        // show.
        planes[1][std::size_t(i)] = float(0.25 * std::cos(phase));
    }
    return planes;
}

TEST(AudioFile, aacRecordsTheExactLengthAndHidesThePriming)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.m4a");
    // Two seconds and 321 frames, 88521 in all.
    const int frames = 2 * 44100 + 321;
    // 3000 frames of silence lead in.
    const Planes planes = chirp(frames, 3000);
    {
        AudioFile file(path, settingsFor(kAudioFormatMPEG4AAC, 2));
        // Buffers of 4410 frames, a tenth of a second each.
        writeAll(file, planes, 4410);
        file.close();
    }
    const test::DecodedAudio decoded = test::decodeAudioFile(path);
    EXPECT_EQ(decoded.codecName, "aac");
    EXPECT_EQ(decoded.sampleRate, 44100);
    // The stream length is exactly the frames written, with no priming or padding counted.
    EXPECT_EQ(decoded.streamFrames, frames);
    // The container's duration matches 88521 / 44100 s to within 1 µs.
    EXPECT_NEAR(double(decoded.formatMicroseconds), frames * 1e6 / kRate, 1.0);
    ASSERT_EQ(decoded.floats.size(), 2u);
    ASSERT_GE(decoded.floats[0].size(), std::size_t(frames));
    // A best lag of 0 means the decoded audio lines up with the input, with the priming hidden.
    EXPECT_EQ(test::bestLag(planes[0], decoded.floats[0], 1200, frames - 2400, 1200), 0);
    EXPECT_EQ(test::bestLag(planes[1], decoded.floats[1], 1200, frames - 2400, 1200), 0);
}

struct RateCase {
    const char* name;
    std::uint32_t format;
    double rate;
    std::uint32_t channels;
};

class AudioFileRates : public testing::TestWithParam<RateCase> {};

// The exporter asks for the source's own rate with one or two channels.
TEST_P(AudioFileRates, writesTheSourcesRateAndLengthExactly)
{
    const RateCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("out.m4a");
    // Half a second plus 7 frames, e.g. 4007 at 8000 Hz.
    const int frames = int(c.rate / 2) + 7;
    // Each channel gets the chirp's left plane.
    const Planes planes(c.channels, chirp(frames, 0)[0]);
    {
        AudioFileSettings settings = settingsFor(c.format, c.channels, 24);
        settings.sampleRate = c.rate;
        AudioFile file(path, settings);
        // Buffers of 10000 frames: 4007 frames at 8000 Hz fit in one, 96007 at 192000 Hz need ten.
        writeAll(file, planes, 10000);
    }
    const test::DecodedAudio decoded = test::decodeAudioFile(path);
    EXPECT_EQ(decoded.sampleRate, int(c.rate));
    EXPECT_EQ(decoded.channels, int(c.channels));
    EXPECT_EQ(decoded.streamFrames, frames);
}

// AAC is tried up to 96000 Hz and Apple Lossless up to 192000 Hz; AAC at 192000 Hz appears below
// as a creation failure.
INSTANTIATE_TEST_SUITE_P(AudioFile, AudioFileRates,
                         testing::Values(RateCase{"aacMono8k", kAudioFormatMPEG4AAC, 8000, 1},
                                         RateCase{"aacStereo48k", kAudioFormatMPEG4AAC, 48000, 2},
                                         RateCase{"aacStereo96k", kAudioFormatMPEG4AAC, 96000, 2},
                                         RateCase{"alacMono22k", kAudioFormatAppleLossless, 22050, 1},
                                         RateCase{"alacStereo96k", kAudioFormatAppleLossless, 96000, 2},
                                         RateCase{"alacStereo192k", kAudioFormatAppleLossless, 192000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioFile, theDestructorFinishesTheFileAndCloseIsOnceOnly)
{
    QTemporaryDir dir;
    const QString left = dir.filePath("left.m4a");
    const Planes planes = chirp(5000, 0);
    {
        // Never closed: leaving the scope must finish the file.
        AudioFile file(left, settingsFor(kAudioFormatAppleLossless, 2));
        writeAll(file, planes, 1000);
    }
    EXPECT_EQ(test::decodeAudioFile(left).streamFrames, 5000);

    AudioFile file(dir.filePath("closed.m4a"), settingsFor(kAudioFormatMPEG4AAC, 2));
    writeAll(file, planes, 1000);
    file.close();
    // A second close does nothing.
    EXPECT_NO_THROW(file.close());
    EXPECT_EQ(test::decodeAudioFile(file.path()).streamFrames, 5000);
    // Writing after close throws.
    EXPECT_THROW(writeAll(file, planes, 1000), Error);
}

TEST(AudioFile, refusesBuffersOfAnotherFormat)
{
    QTemporaryDir dir;
    AudioFile file(dir.filePath("out.m4a"), settingsFor(kAudioFormatMPEG4AAC, 2));
    // A mono buffer offered to a stereo file.
    AudioPCMBuffer mono(AudioFormat::standard(kRate, 1), 10);
    mono.setFrameLength(10);
    EXPECT_THROW(file.writeFromBuffer(mono), Error);
    // The right channel count, but at 48000 Hz instead of 44100.
    AudioPCMBuffer otherRate(AudioFormat::standard(48000, 2), 10);
    otherRate.setFrameLength(10);
    EXPECT_THROW(file.writeFromBuffer(otherRate), Error);
}

// One creation failure: format, rate, the path to create, text the error must contain, and whether
// a file is at the path afterwards.
struct CreationCase {
    const char* name;
    std::uint32_t format;
    double rate;
    QString (*prepare)(const QTemporaryDir&); // the path to create
    const char* reason;                       // in the error's text
    bool fileExistsAfter;
};

class AudioFileCreation : public testing::TestWithParam<CreationCase> {};

TEST_P(AudioFileCreation, failsWithTheReasonAndLeavesNoFileOfItsOwn)
{
    const CreationCase& c = GetParam();
    QTemporaryDir dir;
    // prepare may create a file or folder before the writer runs.
    const QString path = c.prepare(dir);
    AudioFileSettings settings = settingsFor(c.format, 2);
    settings.sampleRate = c.rate;
    try {
        AudioFile file(path, settings);
        // Reaching this line means the constructor succeeded, which fails the case.
        FAIL() << "created " << path.toStdString();
    } catch (const Error& e) {
        EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.reason))) << e.description().toStdString();
    }
    // Only the existingPath case has a file afterwards, the one prepare wrote.
    EXPECT_EQ(QFile::exists(path), c.fileExistsAfter);
}

QString existingFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("taken.m4a");
    QFile f(path);
    // The 14 bytes the untouched check reads back.
    f.open(QIODevice::WriteOnly);
    f.write("someone else's");
    return path;
}

QString unwritableFolder(const QTemporaryDir& dir)
{
    // Permission bits don't stop root, so under root the path points into sysfs instead.
    if (geteuid() == 0)
        return QStringLiteral("/sys/lyre-writer-test.m4a"); // sysfs refuses even root
    QDir(dir.path()).mkdir("locked");
    // The owner may read and enter the folder but not write to it, so nothing can be created
    // inside.
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    return dir.filePath("locked/out.m4a");
}

// The unknown code is quoted in the error text; AAC at 192000 Hz names the encoder, the channels
// and the rate.
INSTANTIATE_TEST_SUITE_P(
    AudioFile, AudioFileCreation,
    testing::Values(
        CreationCase{"existingPath", kAudioFormatAppleLossless, kRate, existingFile, "File exists", true},
        CreationCase{"missingFolder", kAudioFormatMPEG4AAC, kRate,
                     [](const QTemporaryDir& d) { return d.filePath("no/such/out.m4a"); }, "No such file or directory", false},
        CreationCase{"unwritableFolder", kAudioFormatMPEG4AAC, kRate, unwritableFolder, "Permission denied", false},
        CreationCase{"unknownFormatCode", fourCharCode("mp3 "), kRate,
                     [](const QTemporaryDir& d) { return d.filePath("out.m4a"); }, "'mp3 '", false},
        CreationCase{"rateTheEncoderLacks", kAudioFormatMPEG4AAC, 192000,
                     [](const QTemporaryDir& d) { return d.filePath("out.m4a"); },
                     "The aac encoder can't write 2 channels at 192000 Hz", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioFileCreation, leavesTheExistingFileUntouched)
{
    QTemporaryDir dir;
    const QString path = existingFile(dir);
    // Creation fails on the existing path and must not truncate it.
    EXPECT_THROW(AudioFile(path, settingsFor(kAudioFormatAppleLossless, 2)), Error);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The contents read back unchanged.
    EXPECT_EQ(f.readAll(), QByteArray("someone else's"));
}

// A full disk, made by the output's test hook: the system's reason reaches the caller.
struct FullDiskCase {
    const char* name;
    int frames; // a long write fills the output's buffer; a short one only reaches the disk at close
    bool failsInWrite;
};

class AudioFileFullDisk : public testing::TestWithParam<FullDiskCase> {
protected:
    // Turns the hook off after each case, even a failed one, so no later test inherits failing
    // writes.
    void TearDown() override { FileOutput::failWritesForTesting(0, 0); }
};

TEST_P(AudioFileFullDisk, reportsNoSpaceLeftOnDevice)
{
    const FullDiskCase& c = GetParam();
    QTemporaryDir dir;
    // Writes fail with ENOSPC once 1024 bytes have gone out.
    FileOutput::failWritesForTesting(1024, ENOSPC); // past the header
    AudioFile file(dir.filePath("out.m4a"), settingsFor(kAudioFormatAppleLossless, 2, 16));
    const Planes planes = chirp(c.frames, 0);
    // The system's own text for ENOSPC, which the error must contain.
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Runs the call and expects an Error naming the reason; returning normally is a failure.
    auto expectNoSpace = [&](auto call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains(reason)) << e.description().toStdString();
        }
    };
    // Ten seconds fill the output's buffer and fail during the writes; 8820 frames, a fifth of a
    // second, stay buffered until close.
    if (c.failsInWrite) {
        expectNoSpace([&] { writeAll(file, planes, 4096); });
        expectNoSpace([&] { writeAll(file, planes, 4096); }); // and stays failed
    } else {
        writeAll(file, planes, 4096);
    }
    // close reports the failure in both cases.
    expectNoSpace([&] { file.close(); });
}

INSTANTIATE_TEST_SUITE_P(AudioFile, AudioFileFullDisk,
                         testing::Values(FullDiskCase{"whileWriting", 10 * 44100, true},
                                         FullDiskCase{"whenClosing", 8820, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lyre
