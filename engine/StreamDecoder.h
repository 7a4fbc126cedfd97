#pragma once
// Reads packets of one stream and decodes them into PCM buffers in the output
// format. Every frame of a packet is used; a frame that does not fit the room
// left in a buffer stays carried (with the frames the decoder still holds)
// for the next buffer; at the end of the file the decoder is drained. The
// carried frame and the drain state persist across buffers until reset().
//
// Positions are counted in samples at the output rate from the first sample
// that a decode from the start gives (position 0), which is where every
// other decoder's output of the file begins too. Frames are placed by their
// time stamps relative to that first sample's, not to the container's start
// time: ASF, for one, stamps its first frames with the container's preroll.
//
// Prints "decode audio error, skip packet", "didn't decode frame", "audio
// resample failed" and "end of file" as the fills and the export do. Only
// FFmpeg's end of file is the end: any other read failure (a failing disk, a
// share gone away) ends the stream as a ReadError, printed with its reason.
//
// Threads: none of its own; the caller makes sure one thread at a time uses
// it and the contexts it was given.

#include "FrameConverter.h"
#include "audio/AudioFormat.h"
#include "ffmpeg/FFmpeg.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace lyre {

class StreamDecoder {
public:
    using Conversion = FrameConverter::Mode;
    // After EndOfFile and ReadError alike the decoder has been drained: what
    // it held is written or carried.
    enum class Packet { Decoded, OtherStream, Skipped, EndOfFile, ReadError };

    StreamDecoder(AVFormatContext* formatContext, AVCodecContext* codecContext, SwrContext* swrContext,
                  int streamIndex, const AudioFormat& output, Conversion conversion);

    // Writes what was carried from the last buffer. False when the buffer
    // filled up before everything carried was written.
    bool writeCarried(AudioPCMBuffer& buffer);
    // Reads the next packet and writes every frame it decodes to.
    Packet decodeNextPacket(AudioPCMBuffer& buffer);
    // Frames still to be written into a later buffer.
    bool hasCarried() const { return pending_ != nullptr || decoderMayHoldFrames_; }
    // The length of the last frame decoded, in output samples, for the
    // "would the next fit" test.
    std::uint32_t lastFrameSize() const { return lastFrameSize_; }
    // Frames the decoder has handed out since construction (the export's
    // progress cadence counts them).
    std::int64_t decodedFrameCount() const { return decodedFrameCount_; }
    // Why reading failed, once decodeNextPacket has answered ReadError; empty
    // until then.
    const QString& readError() const { return readError_; }

    // The time stamp, in the stream's time base, of the sample at `position`
    // (rounded down to a tick), for the demultiplexer's seek. When no frame
    // has been decoded yet, the stream's first frames are decoded first, and
    // dropped, to find where it starts: call it only right before moving the
    // demultiplexer and reset().
    std::int64_t timestampAt(std::int64_t position);
    // After the demultiplexer was moved: drops what was carried and flushes
    // the decoder. With a position, samples before it are decoded but not
    // written.
    void reset(std::optional<std::int64_t> dropBefore = std::nullopt);

private:
    bool receiveFrames(AudioPCMBuffer& buffer, bool& gotFrame);
    void takeFrame(AVFrame& frame);
    bool writePending(AudioPCMBuffer& buffer);
    void learnFrom(const AVFrame& frame);
    void learnStart();
    std::int64_t firstTimestamp() const;
    std::optional<std::int64_t> positionOf(const AVFrame& frame) const;
    int dropCountFor(const AVFrame& frame);

    AVFormatContext* formatContext_;
    AVCodecContext* codecContext_;
    int streamIndex_;
    AudioFormat output_;
    AVRational timeBase_;
    std::int64_t streamStart_; // the container's start time, or AV_NOPTS_VALUE
    FrameConverter converter_;

    ff::Packet packet_ = ff::makePacket();
    ff::Frame frame_ = ff::makeFrame();
    ff::Frame resampled_ = ff::makeFrame(); // frame_ at the output rate
    // The frame being written (frame_ or resampled_), how, and how much of it
    // is written already.
    const AVFrame* pending_ = nullptr;
    FrameConverter::Path pendingPath_ = FrameConverter::Path::Copy;
    int carryOffset_ = 0;
    bool decoderMayHoldFrames_ = false;
    bool draining_ = false;
    std::optional<std::int64_t> dropBefore_;
    std::optional<std::int64_t> nextPosition_; // where the next frame starts, by counting
    std::uint32_t lastFrameSize_ = 0;
    std::int64_t decodedFrameCount_ = 0;
    QString readError_;

    // Where the stream starts, learnt from its first two frames decoded from
    // the start: the first one's time stamp is position 0; when both are of
    // one length and time stamps are coarser than a sample (milliseconds in
    // ASF or Matroska), frames lie on a grid of that length, and a frame's
    // time stamp is rounded to it.
    bool learning_ = true;
    std::optional<std::int64_t> firstTimestamp_;
    int firstFrameSize_ = 0;
    int gridFrameSize_ = 0;
};

} // namespace lyre
