/*
 * Tests opening media inputs, reading container tags, setting up a decoding stream, and
 * StreamDecoder's decoding, against fixture files and ffmpeg decodes made ahead. openStream chains
 * openMediaInput, av_find_best_stream and setupDecodingStream; decodeAll then drives a
 * StreamDecoder as buffer fills do, writing carried samples first and decoding packets until
 * another frame would not fit. Failures are checked by the recovery suggestion of the Error
 * thrown, and console output from tag reading and decoding is captured with gtest's CaptureStdout.
 */
#include "FailingReads.h"
#include "MediaFixtures.h"
#include "SpecialFiles.h"
#include "MediaInput.h"
#include "StreamDecoder.h"
#include "core/Error.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <memory>

using namespace lyre;
using lyre::test::fixture;

namespace {

// Returns the recovery suggestion of the Error that opening throws, after checking its code is
// 123; an input that opens gives an empty string, which fails the callers' expected messages.
QString openingErrorOf(const QString& path)
{
    ff::FormatInput input;
    try {
        openMediaInput(input, path.toUtf8(), MessageLookup::Localized);
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 123);
        return e.recoverySuggestion();
    }
    return {};
}

// Keeps an input, the stream set up from it and its index together, as the decoder needs all
// three; index stays -1 until openStream sets it.
struct Opened {
    ff::FormatInput input;
    DecodingStream stream;
    int index = -1;
};

std::unique_ptr<Opened> openStream(const QString& name)
{
    auto opened = std::make_unique<Opened>();
    openMediaInput(opened->input, fixture(name).toUtf8(), MessageLookup::AsIs);
    // The found index is passed on unchecked; setupDecodingStream is what refuses an index with no
    // stream, as StreamSetupFailures shows.
    opened->index = av_find_best_stream(opened->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    setupDecodingStream(opened->input.get(), opened->index, opened->stream, MessageLookup::AsIs);
    return opened;
}

// A layout not in native channel order has no mask, so 0 is answered for it, and no case expects
// 0.
std::uint64_t layoutMask(SwrContext* swr, const char* option)
{
    ff::ChannelLayout layout;
    av_opt_get_chlayout(swr, option, 0, &layout.layout);
    return layout.layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.layout.u.mask : 0;
}

// Decodes the whole stream through buffers of `capacity` frames, as fills do,
// and returns the concatenated planes.
std::vector<std::vector<float>> decodeAll(Opened& opened, std::uint32_t capacity, int* endOfFileCount = nullptr)
{
    // Channels and rate come from what setup decided, so the buffer's format is the decoder's
    // output format.
    const std::uint32_t channels = *opened.stream.outputChannelCount;
    const auto format = AudioFormat::standard(*opened.stream.outputSampleRate, channels);
    StreamDecoder decoder(opened.input.get(), opened.stream.codecContext.get(), opened.stream.swrContext.get(),
                          opened.index, format, StreamDecoder::Conversion::CopyPlanarFloat);
    AudioPCMBuffer buffer(format, capacity);
    std::vector<std::vector<float>> out(channels);
    // Each round empties the buffer and writes any carried samples first; packets are decoded only
    // when writeCarried returns true.
    for (bool ended = false; !ended;) {
        buffer.setFrameLength(0);
        if (decoder.writeCarried(buffer)) {
            for (;;) {
                const auto result = decoder.decodeNextPacket(buffer);
                if (result == StreamDecoder::Packet::EndOfFile) {
                    if (endOfFileCount)
                        ++*endOfFileCount;
                    // End of file ends the loop only when nothing is carried; carried samples get
                    // one more round to be written.
                    ended = !decoder.hasCarried();
                    break;
                }
                // Stop before a frame that may not fit: with 500 frames in a buffer of 1000 and a
                // last frame of 1152, 500 + 1152 > 1000, so the round ends.
                if (decoder.hasCarried() || buffer.frameLength() + decoder.lastFrameSize() > buffer.frameCapacity())
                    break;
            }
        }
        EXPECT_LE(buffer.frameLength(), buffer.frameCapacity());
        for (std::uint32_t c = 0; c < channels; ++c)
            out[c].insert(out[c].end(), buffer.floatChannelData()[c], buffer.floatChannelData()[c] + buffer.frameLength());
    }
    return out;
}

} // namespace

// Random bytes, a folder, a header with no audio after it and a missing path all fail the same
// way.
TEST(MediaInput, InputsThatAreNoMediaFailWithTheOpeningError)
{
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"random.flac", "Couldn't open file"},
        {"folder.flac", "Couldn't open file"},
        {"header-only.flac", "Couldn't open file"},
        {"no-such-file.flac", "Couldn't open file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openingErrorOf(fixture(c.name)), c.message) << c.name;
}

// The exporter's opening too: nothing waits on a FIFO or reads a device.
TEST(MediaInput, WhatIsNoRegularFileIsRefusedWithoutOpeningIt)
{
    // readerSeen staying false shows that none of the special files was opened for reading, so a
    // FIFO cannot block the opening.
    test::SpecialFiles files;
    for (const QString& path : files.paths())
        EXPECT_EQ(openingErrorOf(path), "Couldn't open file") << path.toStdString();
    EXPECT_FALSE(files.readerSeen());
}

// Each tag prints as "key, value" in container order and lands in the map; an untagged file prints
// nothing and leaves the map empty.
TEST(MediaInput, EachContainerTagPrintsOneLineInOrderAndIsStored)
{
    ff::FormatInput input;
    openMediaInput(input, fixture("flac16.flac").toUtf8(), MessageLookup::AsIs);
    QMap<QString, QString> metadata;
    testing::internal::CaptureStdout();
    readContainerTags(input.get(), metadata);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "title, Chirp in Sixteen\nartist, Lyre\n");
    EXPECT_EQ(metadata, (QMap<QString, QString>{{"title", "Chirp in Sixteen"}, {"artist", "Lyre"}}));

    ff::FormatInput untagged;
    openMediaInput(untagged, fixture("flac16-untagged.flac").toUtf8(), MessageLookup::AsIs);
    QMap<QString, QString> none;
    testing::internal::CaptureStdout();
    readContainerTags(untagged.get(), none);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(none.isEmpty());
}

// Bytes that are not UTF-8 are read as Latin-1: 0xff becomes ÿ and a lone 0xc3 becomes Ã, while
// the valid pair C3 A9 reads as é.
TEST(MediaInput, TagsThatAreNotUtf8AreReadAsLatin1AndALaterEqualKeyWins)
{
    ff::FormatContext context(avformat_alloc_context());
    av_dict_set(&context->metadata, "bad\xff", "caf\xc3", 0);
    av_dict_set(&context->metadata, "good", "Caf\xc3\xa9", 0);
    av_dict_set(&context->metadata, "album", "first", 0);
    // AV_DICT_MULTIKEY keeps both album entries: both print, and the map keeps the later one.
    av_dict_set(&context->metadata, "album", "second", AV_DICT_MULTIKEY);
    QMap<QString, QString> metadata;
    testing::internal::CaptureStdout();
    readContainerTags(context.get(), metadata);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "bad\u00FF, caf\u00C3\ngood, Caf\u00E9\nalbum, first\nalbum, second\n");
    EXPECT_EQ(metadata.value(QStringLiteral("bad\u00FF")), QStringLiteral("caf\u00C3"));
    EXPECT_EQ(metadata.value("good"), QStringLiteral("Caf\u00E9"));
    EXPECT_EQ(metadata.value("album"), "second");
}

TEST(MediaInput, Latin1TagsOfId3v1AndRiffInfoReadAsWritten)
{
    for (const char* name : {"latin1-id3v1.mp3", "latin1-info.wav"}) {
        ff::FormatInput input;
        openMediaInput(input, fixture(name).toUtf8(), MessageLookup::AsIs);
        QMap<QString, QString> metadata;
        testing::internal::CaptureStdout();
        readContainerTags(input.get(), metadata);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(metadata.value("title"), QStringLiteral("Caf\u00E9 \u00FCber")) << name;
        // Found with find, as other tags may print around the title.
        EXPECT_NE(printed.find("title, Caf\u00E9 \u00FCber\n"), std::string::npos) << name << ": " << printed;
    }
}

// A 5.1 AAC source is set up to give stereo; mono stays mono; every rate, 11025 included, is kept.
TEST(MediaInput, StreamSetupGivesOneOrTwoOutputChannelsAtTheSourceRate)
{
    struct Case {
        const char* name;
        std::uint32_t channels;
        double rate;
        std::uint64_t inputLayout;
        std::uint64_t outputLayout;
    };
    const Case cases[] = {
        {"mono.wav", 1, 44100, AV_CH_LAYOUT_MONO, AV_CH_LAYOUT_MONO},
        {"flac16.flac", 2, 44100, AV_CH_LAYOUT_STEREO, AV_CH_LAYOUT_STEREO},
        {"aac51.m4a", 2, 48000, AV_CH_LAYOUT_5POINT1_BACK, AV_CH_LAYOUT_STEREO},
        {"wav11025.wav", 2, 11025, AV_CH_LAYOUT_STEREO, AV_CH_LAYOUT_STEREO},
    };
    for (const Case& c : cases) {
        auto opened = openStream(c.name);
        EXPECT_EQ(opened->stream.outputChannelCount, c.channels) << c.name;
        EXPECT_EQ(opened->stream.outputSampleRate, c.rate) << c.name;
        EXPECT_EQ(layoutMask(opened->stream.swrContext.get(), "in_chlayout"), c.inputLayout) << c.name;
        EXPECT_EQ(layoutMask(opened->stream.swrContext.get(), "out_chlayout"), c.outputLayout) << c.name;
    }
}

TEST(MediaInput, StreamSetupFailures)
{
    ff::FormatInput input;
    openMediaInput(input, fixture("flac16.flac").toUtf8(), MessageLookup::AsIs);
    DecodingStream stream;
    try {
        // flac16.flac has no stream at index 7, so setup throws with the index in its message.
        setupDecodingStream(input.get(), 7, stream, MessageLookup::Localized);
        FAIL() << "index 7 was found";
    } catch (const Error& e) {
        EXPECT_EQ(e.recoverySuggestion(), "Audio stream with index 7 not found");
    }

    // Rates that damaged headers claim are refused before anything is sized by them.
    for (const char* name : {"rate-2147483647.wav", "rate-1000000000.wav"}) {
        ff::FormatInput input;
        DecodingStream refused;
        try {
            openMediaInput(input, fixture(name).toUtf8(), MessageLookup::AsIs);
            setupDecodingStream(input.get(), 0, refused, MessageLookup::AsIs);
            FAIL() << name << " was set up";
        } catch (const Error& e) {
            EXPECT_EQ(e.recoverySuggestion(), "Unsupported sample rate") << name;
        }
    }

    // A header that claims no channels: the decoder refuses to open.
    ff::FormatInput zero;
    DecodingStream zeroStream;
    try {
        // Which step refuses a stream with no channels depends on FFmpeg, so either message
        // passes.
        openMediaInput(zero, fixture("zero-channels.wav").toUtf8(), MessageLookup::AsIs);
        setupDecodingStream(zero.get(), 0, zeroStream, MessageLookup::AsIs);
        FAIL() << "a stream without channels was set up";
    } catch (const Error& e) {
        EXPECT_TRUE(e.recoverySuggestion() == "Could not open coded" ||
                    e.recoverySuggestion() == "Couldn't find stream information")
            << e.recoverySuggestion().toStdString();
    }
}

// A time base is used only when both its parts are positive: 1/44100 is kept, 0/1 falls to the
// codec's 1/1000, and 1/0 over 0/0, or a -1/48000 codec, falls to 1/40 = 0.025 seconds.
TEST(MediaInput, TimebaseFallsBackFromStreamToCodecToAFortieth)
{
    struct Case {
        AVRational stream;
        AVRational codec;
        double seconds;
    };
    const Case cases[] = {
        {{1, 44100}, {0, 0}, 1.0 / 44100},
        {{0, 1}, {1, 1000}, 0.001},
        {{1, 0}, {0, 0}, 0.025},
        {{0, 0}, {-1, 48000}, 0.025},
    };
    ff::FormatContext context(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    ff::CodecContext codec(avcodec_alloc_context3(nullptr));
    for (const Case& c : cases) {
        stream->time_base = c.stream;
        codec->time_base = c.codec;
        EXPECT_EQ(streamTimebase(stream, codec.get()), c.seconds) << c.stream.num << "/" << c.stream.den;
    }
}

// The container duration is in microseconds and is rounded to a float: 3723456700 gives 3723.4567,
// stored as 3723.456787109375, and 3600000001 becomes 3600.0; otherwise 441000 frames at 1/44100
// give 10.0, and with both missing the answer is 0.
TEST(MediaInput, DurationIsSinglePrecisionAndNeverTheMissingValueMarker)
{
    struct Case {
        std::int64_t container;
        std::int64_t stream;
        double seconds;
    };
    const Case cases[] = {
        {10000000, AV_NOPTS_VALUE, 10.0},
        {3723456700, AV_NOPTS_VALUE, 3723.456787109375},
        {3600000001, AV_NOPTS_VALUE, 3600.0},
        {AV_NOPTS_VALUE, 441000, 10.0},
        {AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0.0},
    };
    ff::FormatContext context(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    stream->time_base = {1, 44100};
    for (const Case& c : cases) {
        context->duration = c.container;
        stream->duration = c.stream;
        EXPECT_EQ(mediaDuration(context.get(), stream), c.seconds) << c.container;
    }
}

// Buffers smaller than one decoded frame make every frame be carried over;
// the whole stream must still come out once, in order, to the last sample.
TEST(StreamDecoder, EverySampleOfTheFileComesOutOnceWhateverTheBufferSize)
{
    struct Case {
        const char* name;
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {"flac16.flac", 1000}, {"flac24.flac", 22050}, {"wav8000.wav", 777},          {"cbr.mp3", 1000},
        {"aac.m4a", 500},      {"opus.opus", 1000},    {"vorbis.ogg", 22050},         {"mono.wav", 4096},
        {"mixed.mkv", 3000},   {"aac51.m4a", 2000},    {"join-channels.mp2", 1000},   {"join-channels.aac", 700},
        {"wma.wma", 1500},
    };
    // Decoding prints lines, so stdout is captured and dropped; samples must equal the reference
    // bit for bit, with the counts compared first so a length mismatch reads plainly.
    for (const Case& c : cases) {
        auto opened = openStream(c.name);
        const int channels = int(*opened->stream.outputChannelCount);
        testing::internal::CaptureStdout();
        int endOfFile = 0;
        const auto decoded = decodeAll(*opened, c.capacity, &endOfFile);
        testing::internal::GetCapturedStdout();
        const auto reference = test::referenceDecode(fixture(c.name), channels);
        ASSERT_FALSE(reference[0].empty()) << c.name;
        EXPECT_GE(endOfFile, 1) << c.name;
        for (int ch = 0; ch < channels; ++ch) {
            ASSERT_EQ(decoded[ch].size(), reference[ch].size()) << c.name << " channel " << ch;
            EXPECT_TRUE(decoded[ch] == reference[ch]) << c.name << " channel " << ch;
        }
    }
}

TEST(StreamDecoder, AResetWithADropPointStartsAtThatSampleExactly)
{
    // The container is sought to frame 50000, and reset(50000) drops the decoded samples before
    // it, so the first output frame must equal reference frame 50000.
    for (const char* name : {"flac16.flac", "wav44100.wav"}) {
        auto opened = openStream(name);
        AVFormatContext* input = opened->input.get();
        const std::int64_t target = 50000; // frames, in this stream's 1/44100 time base
        ASSERT_GE(avformat_seek_file(input, opened->index, INT64_MIN, target, target, 0), 0);
        StreamDecoder decoder(input, opened->stream.codecContext.get(), opened->stream.swrContext.get(), opened->index,
                              AudioFormat::standard(44100, 2), StreamDecoder::Conversion::CopyPlanarFloat);
        decoder.reset(target);
        AudioPCMBuffer buffer(AudioFormat::standard(44100, 2), 4096);
        // Packets are decoded until some frames arrive; end of file before that fails the test.
        while (buffer.frameLength() == 0)
            ASSERT_NE(decoder.decodeNextPacket(buffer), StreamDecoder::Packet::EndOfFile);
        const auto reference = test::referenceDecode(fixture(name), 2);
        for (std::uint32_t i = 0; i < buffer.frameLength(); ++i)
            ASSERT_EQ(buffer.floatChannelData()[0][i], reference[0][target + i]) << name << " frame " << i;
    }
}

// A read that fails is not the end of the file: the decoder says so, with
// the system's reason, wherever in the file and whatever the container.
TEST(StreamDecoder, AFailedReadEndsTheStreamAsAReadErrorNotAsItsEnd)
{
    // Reads are made to fail at 30% and 60% of the file's size in four containers.
    for (const char* name : {"wav44100.wav", "flac16.flac", "mixed.mkv", "aac.m4a"}) {
        for (const double share : {0.3, 0.6}) {
            auto opened = openStream(name);
            const QString path = fixture(name);
            const auto reference = test::referenceDecode(path, 2);
            const auto format = AudioFormat::standard(*opened->stream.outputSampleRate, 2);
            StreamDecoder decoder(opened->input.get(), opened->stream.codecContext.get(),
                                  opened->stream.swrContext.get(), opened->index, format,
                                  StreamDecoder::Conversion::CopyPlanarFloat);
            // The buffer holds the whole decode plus 100000 frames, so it never fills and the loop
            // stops only on end of file or a read error.
            AudioPCMBuffer buffer(format, std::uint32_t(reference[0].size() + 100000));
            test::FailingReads failing(path, off_t(double(QFileInfo(path).size()) * share));
            testing::internal::CaptureStdout();
            StreamDecoder::Packet result;
            while ((result = decoder.decodeNextPacket(buffer)) != StreamDecoder::Packet::EndOfFile &&
                   result != StreamDecoder::Packet::ReadError) {
            }
            const std::string printed = testing::internal::GetCapturedStdout();
            const std::string where = std::string(name) + " at " + std::to_string(share);

            EXPECT_EQ(result, StreamDecoder::Packet::ReadError) << where;
            EXPECT_GT(failing.failures(), 0) << where;
            EXPECT_EQ(decoder.readError(), "Input/output error") << where;
            EXPECT_TRUE(printed.find("read error: Input/output error\n") != std::string::npos) << where << printed;
            // No "end of file" line may be printed: a failed read must not look like the stream's
            // end.
            EXPECT_EQ(printed.find("end of file"), std::string::npos) << where;
            // Fewer frames than the reference show the read failed before the file's end.
            EXPECT_LT(buffer.frameLength(), reference[0].size()) << where;
        }
    }
}
