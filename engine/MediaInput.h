#pragma once
// Opening a media file through FFmpeg and decoding one of its audio streams
// into deinterleaved 32-bit float: the steps the player and the exporter
// share. Each caller adds its own checks around them (the player refuses
// protected content and picks the best stream; the exporter is given its
// stream) and chooses whether error texts pass through the translation lookup.
//
// Threads: none of its own. Every function here uses the contexts it is given
// without locking; the caller makes sure one thread at a time uses them.

#include "ffmpeg/FFmpeg.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace lyre {

// Whether an error text goes through localized() (the player) or is used as
// it stands (the exporter). The missing-stream message is never looked up.
enum class MessageLookup { Localized, AsIs };

// Throws the opening error ("Couldn't open file") for a path that is not a
// regular file once links are followed: a FIFO would hold the opening thread
// until some writer came, a device or a socket reads without end, and a
// folder is no media. Looks only at the file's type, opening nothing.
void refuseIrregularFile(const QByteArray& path, MessageLookup lookup);

// refuseIrregularFile, then avformat_open_input on the path (no forced
// format, no options), then avformat_find_stream_info. Throws "Couldn't open
// file" or "Couldn't find stream information". `formatContext` holds the
// input as soon as it is open, also when finding the stream information
// fails. Reads what FFmpeg's probe limits allow, never the whole file.
void openMediaInput(ff::FormatInput& formatContext, const QByteArray& path, MessageLookup lookup);

// The most that reading one packet may take from an input: a demultiplexer
// that finds no packet in what it reads (an MP3 whose audio is followed by
// gigabytes of zeros) keeps all of it in its parser, so that its memory
// grows with the file.
constexpr std::int64_t MaximumPacketReadBytes = 8 << 20;

// While it lives, av_read_frame of an input opened by openMediaInput on this
// thread fails with AVERROR_EXIT once it has read MaximumPacketReadBytes
// without giving a packet. Other reads of the input are not bounded.
class PacketReadGuard {
public:
    explicit PacketReadGuard(const AVFormatContext* input);
    ~PacketReadGuard();
    PacketReadGuard(const PacketReadGuard&) = delete;
    PacketReadGuard& operator=(const PacketReadGuard&) = delete;

    // Whether the read has gone past the bound.
    bool exceeded() const;

private:
    const AVFormatContext* input_;
    std::int64_t bytesBefore_; // the input's bytes read when the guard began
    const PacketReadGuard* previous_;
};

// Whether the opened input's duration is to be measured: FFmpeg could only
// estimate it from the bit rate (an MP3 without a Xing or VBRI header, raw
// ADTS), which for a variable bit rate can be far off, or it has none (a
// Matroska file written to a pipe).
bool durationNeedsMeasuring(const AVFormatContext* formatContext);

// The span of the time stamps of every stream's packets, in seconds (single
// precision, as durations are shown), read from an input of its own without
// decoding: the demultiplexer's parser gives each packet's duration. It
// takes a whole read of the file, so it belongs on a background thread. The
// read is bounded in bytes and in time and ends early once `stop` answers
// true (it is asked from inside FFmpeg's reads too): nothing then, nor when
// the file does not open again, fails to be read to its end or holds no
// timed packet. Where the file goes on without media (MaximumPacketReadBytes
// without a packet), its media ends there.
std::optional<double> measureDuration(const QByteArray& path, const std::function<bool()>& stop = {});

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

// A second decoder for a stream that setupDecodingStream opened, in the state
// that opening left the first one in; null when it cannot be opened.
ff::CodecContext openDecoderAgain(const AVStream* stream, const AVCodec* codec);

// The channel layout a resampler reads for frames of `layout`: that layout,
// or the default one for its channel count when the order is unspecified; no
// channels at all read as mono.
void resamplerInputLayout(const AVChannelLayout& layout, AVChannelLayout& into);

// Seconds per tick of the stream's time stamps: the stream's time base when
// both its parts are positive, else the codec context's, else 0.025.
double streamTimebase(const AVStream* stream, const AVCodecContext* codecContext);

// The container's duration in seconds, computed in single precision as the
// player shows it. A container that reports none gives the stream's own
// duration when it has one, else 0.
double mediaDuration(const AVFormatContext* formatContext, const AVStream* stream);

} // namespace lyre
