#pragma once
// Opening a media file through FFmpeg and decoding one of its audio streams
// into deinterleaved 32-bit float: the steps the player and the exporter
// share. Each caller adds its own checks around them (the player refuses
// protected content and picks the best stream; the exporter is given its
// stream) and chooses whether error texts pass through the translation lookup.
//
// Threads: none of its own. Every function here uses the contexts it is given
// without locking; the caller makes sure one thread at a time uses them.

#include "audio/AudioFormat.h"
#include "ffmpeg/FFmpeg.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>

namespace lyre {

// Whether an error text goes through localized() (the player) or is used as
// it stands (the exporter). The missing-stream message is never looked up.
enum class MessageLookup { Localized, AsIs };

// avformat_open_input on the path (no forced format, no options), then
// avformat_find_stream_info. Throws "Couldn't open file" or "Couldn't find
// stream information". `formatContext` holds the input as soon as it is open,
// also when finding the stream information fails.
//
// Where FFmpeg could only estimate the duration from the bit rate (an MP3
// without a Xing or VBRI header, raw ADTS), which for a variable bit rate can
// be far off, the container's duration becomes the one its packets add up to.
void openMediaInput(ff::FormatInput& formatContext, const QByteArray& path, MessageLookup lookup);

// Walks the container's own tags in the dictionary's order, printing
// "key, value" for each and storing it (a later equal key replaces an earlier
// one). Text that is not valid UTF-8 is read as Latin-1, which is what
// ID3v1 and RIFF INFO tags hold in practice.
void readContainerTags(const AVFormatContext* formatContext, QMap<QString, QString>& metadata);

// The first stream whose AVStream.index equals `index` (compared as 32-bit
// integers), or null.
AVStream* streamWithIndex(const AVFormatContext* formatContext, std::int64_t index);

// The decoder and resampler of one opened stream. Fields that a step has set
// stay set when a later step fails.
struct DecodingStream {
    ff::CodecContext codecContext;
    const AVCodec* codec = nullptr;
    std::optional<std::uint32_t> outputChannelCount;
    std::optional<double> outputSampleRate;
    ff::Resampler swrContext;
};

// Finds the stream, opens its decoder from the stream's parameters, sets the
// output channel count (2 for more than one source channel, else 1) and rate
// (the source's) and initialises a resampler to planar float at that rate.
// Throws "Audio stream with index N not found", "Unsupported coded", "Could
// not open coded", "Unsupported sample rate" (a rate no codec produces, which
// a damaged header can claim, refused before any buffer is sized by it) or
// "Audio resampler failed to initialize".
void setupDecodingStream(const AVFormatContext* formatContext, std::int64_t index, DecodingStream& stream,
                         MessageLookup lookup);

// Seconds per tick of the stream's time stamps: the stream's time base when
// both its parts are positive, else the codec context's, else 0.025.
double streamTimebase(const AVStream* stream, const AVCodecContext* codecContext);

// The container's duration in seconds, computed in single precision as the
// player shows it. A container that reports none gives the stream's own
// duration when it has one, else 0.
double mediaDuration(const AVFormatContext* formatContext, const AVStream* stream);

// Reads packets of one stream and decodes them into PCM buffers in the output
// format. Every frame of a packet is used; a frame that does not fit the room
// left in a buffer stays carried (with the frames the decoder still holds)
// for the next buffer; at the end of the file the decoder is drained. The
// carried frame and the drain state persist across buffers until reset().
//
// Prints "decode audio error, skip packet", "didn't decode frame", "audio
// resample failed" and "end of file" as the fills and the export do.
class StreamDecoder {
public:
    // CopyPlanarFloat copies frames that are already planar float (the
    // player); ConvertAll passes every frame through the resampler (the export).
    enum class Conversion { CopyPlanarFloat, ConvertAll };
    enum class Packet { Decoded, OtherStream, Skipped, EndOfFile };

    StreamDecoder(AVFormatContext* formatContext, AVCodecContext* codecContext, SwrContext* swrContext,
                  int streamIndex, std::uint32_t outputChannelCount, Conversion conversion);

    // Writes what was carried from the last buffer. False when the buffer
    // filled up before everything carried was written.
    bool writeCarried(AudioPCMBuffer& buffer);
    // Reads the next packet and writes every frame it decodes to.
    Packet decodeNextPacket(AudioPCMBuffer& buffer);
    // Frames still to be written into a later buffer.
    bool hasCarried() const { return carryOffset_ >= 0 || decoderMayHoldFrames_; }
    // nb_samples of the last frame decoded, for the "would the next fit" test.
    std::uint32_t lastFrameSize() const { return lastFrameSize_; }
    // Frames the decoder has handed out since construction (the export's
    // progress cadence counts them).
    std::int64_t decodedFrameCount() const { return decodedFrameCount_; }

    // After the demultiplexer was moved: drops what was carried and flushes
    // the decoder. With a start time stamp (in the stream's time base),
    // samples before it are decoded but not written.
    void reset(std::optional<std::int64_t> dropBefore = std::nullopt);

private:
    bool receiveFrames(AudioPCMBuffer& buffer, bool& gotFrame);
    bool writeFrame(AudioPCMBuffer& buffer);
    int dropCountFor(const AVFrame* frame);

    AVFormatContext* formatContext_;
    AVCodecContext* codecContext_;
    SwrContext* swrContext_;
    int streamIndex_;
    std::uint32_t outputChannelCount_;
    bool copyPlanarFloat_;
    AVRational timeBase_;

    ff::Packet packet_ = ff::makePacket();
    ff::Frame frame_ = ff::makeFrame();
    int carryOffset_ = -1; // frames of frame_ already written; -1: nothing carried
    bool decoderMayHoldFrames_ = false;
    bool draining_ = false;
    std::optional<std::int64_t> dropBefore_;
    std::uint32_t lastFrameSize_ = 0;
    std::int64_t decodedFrameCount_ = 0;
};

} // namespace lyre
