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
#include <vector>

namespace lyre {

class StreamDecoder {
public:
    using Conversion = FrameConverter::Mode;
    // PassedOver: a packet of the stream read but not decoded, as it ends
    // before where decoding is to start (see reset()). After EndOfFile and
    // ReadError alike the decoder has been drained: what it held is written
    // or carried.
    enum class Packet { Decoded, OtherStream, Skipped, PassedOver, EndOfFile, ReadError };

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
    // written. Where positions are counted (countsPositions()), the
    // demultiplexer stands at a packet whose position is `countedFrom` (the
    // stream's first, or a counted point), and packets that end before
    // `decodeFrom` are read without being decoded.
    void reset(std::optional<std::int64_t> dropBefore = std::nullopt, std::int64_t decodeFrom = 0,
               std::int64_t countedFrom = 0);
    // Whether a frame's position is counted from the stream's first sample
    // instead of read from its time stamp. Raw streams (AC-3, E-AC-3 and the
    // like without a container) have their time stamps made by the parser
    // from each frame's length rounded down to a tick of its clock: where a
    // frame is not a whole number of ticks long (1536 samples at 44.1 kHz on
    // a 90 kHz clock), they fall behind the samples frame by frame, and a
    // time stamp no longer tells which sample a frame starts at. Known from
    // the stream's first packet on.
    bool countsPositions() const { return countPositions_; }
    // A packet whose position was counted on the way from the start, about
    // every half second: the last one at or before `position`.
    struct CountedPoint {
        std::int64_t timestamp;
        std::int64_t position;
    };
    std::optional<CountedPoint> countedPointBefore(std::int64_t position) const;

    // Where the packets of the stream that the demultiplexer gives from
    // where it stands begin, and how many bytes of them come before
    // `target`: read without decoding, up to the one at the target. The
    // caller moves the demultiplexer again afterwards.
    struct Lead {
        std::optional<std::int64_t> start; // nothing when the first had no time stamp
        std::int64_t bytes = 0;
    };
    Lead leadBefore(std::int64_t target);
    // The time stamp (decoding order) of the stream's first packet, read
    // where the opening left the demultiplexer; nothing while none was read
    // or it had none. Known after timestampAt.
    std::optional<std::int64_t> firstPacketTimestamp() const { return firstPacketTimestamp_; }
    // Decodes with `codecContext` from now on, an opened decoder of the same
    // stream that replaces the one given at construction (which its owner
    // may then free). Call reset() afterwards.
    void useCodecContext(AVCodecContext* codecContext) { codecContext_ = codecContext; }

private:
    // The next packet of the input into packet_, as av_read_frame answers;
    // every read of the decoder's is bounded by a PacketReadGuard, so that a
    // file going on without media stops it wherever it reads.
    int readPacket();
    bool receiveFrames(AudioPCMBuffer& buffer, bool& gotFrame);
    void takeFrame(AVFrame& frame);
    bool writePending(AudioPCMBuffer& buffer);
    void learnFrom(const AVFrame& frame);
    void learnStart();
    void notePacket(const AVPacket& packet);
    bool passOver(const AVPacket& packet);
    std::optional<std::int64_t> samplesIn(const AVPacket& packet) const;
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
    std::optional<std::int64_t> firstPacketTimestamp_;
    bool packetRead_ = false;
    bool countPositions_ = false;
    // The counted position of the next packet; nothing once a packet did
    // not tell its length.
    std::optional<std::int64_t> packetPosition_;
    bool passingOver_ = false;
    std::int64_t decodeFrom_ = 0;
    std::vector<CountedPoint> countedPoints_; // in the stream's order
    int firstFrameSize_ = 0;
    int gridFrameSize_ = 0;
};

} // namespace lyre
