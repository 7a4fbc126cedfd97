#include "StreamDecoder.h"

#include "MediaInput.h"
#include "core/Strings.h"

#include <algorithm>
#include <cstring>

namespace lyre {

namespace {

// Packets of the stream read, at most, to find where it starts before a
// seek; a stream that gives no frame by then is taken to start at its
// container's start time.
constexpr int StartSearchPackets = 500;

std::int64_t timestampOf(const AVFrame& frame)
{
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

// The read failure behind a negative av_read_frame, or 0 for the end of the
// file. Many demultiplexers answer AVERROR_EOF once their input has stopped,
// whatever stopped it: the input's own error tells a failed read apart.
int readFailure(const AVFormatContext& formatContext, int read)
{
    if (read != AVERROR_EOF)
        return read;
    const AVIOContext* input = formatContext.pb;
    return input && input->error < 0 && input->error != AVERROR_EOF ? input->error : 0;
}

QString errorText(int error)
{
    // PacketReadGuard's interruption: the file goes on without media.
    if (error == AVERROR_EXIT)
        return QStringLiteral("No media data in the rest of the file");
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

StreamDecoder::StreamDecoder(AVFormatContext* formatContext, AVCodecContext* codecContext, SwrContext* swrContext,
                             int streamIndex, const AudioFormat& output, Conversion conversion)
    : formatContext_(formatContext),
      codecContext_(codecContext),
      streamIndex_(streamIndex),
      output_(output),
      converter_(swrContext, codecContext, output, conversion)
{
    const AVStream* stream = streamWithIndex(formatContext, streamIndex);
    timeBase_ = stream ? stream->time_base : codecContext->pkt_timebase;
    streamStart_ = stream ? stream->start_time : AV_NOPTS_VALUE;
}

void StreamDecoder::reset(std::optional<std::int64_t> dropBefore, std::int64_t decodeFrom, std::int64_t countedFrom)
{
    avcodec_flush_buffers(codecContext_);
    av_frame_unref(frame_.get());
    av_frame_unref(resampled_.get());
    converter_.reset();
    pending_ = nullptr;
    carryOffset_ = 0;
    decoderMayHoldFrames_ = false;
    draining_ = false;
    dropBefore_ = dropBefore;
    nextPosition_.reset();
    if (countPositions_) {
        packetPosition_ = countedFrom;
        passingOver_ = true;
        decodeFrom_ = decodeFrom;
    }
    // What was not learnt by now is not learnt from a stream read from elsewhere.
    learning_ = false;
    packetRead_ = true;
}

bool StreamDecoder::writeCarried(AudioPCMBuffer& buffer)
{
    bool gotFrame = false;
    return receiveFrames(buffer, gotFrame);
}

int StreamDecoder::readPacket()
{
    av_packet_unref(packet_.get());
    const PacketReadGuard guard(formatContext_);
    return av_read_frame(formatContext_, packet_.get());
}

StreamDecoder::Packet StreamDecoder::decodeNextPacket(AudioPCMBuffer& buffer)
{
    bool gotFrame = false;
    const int read = readPacket();
    if (read < 0) {
        const int failure = readFailure(*formatContext_, read);
        if (failure < 0) {
            readError_ = errorText(failure);
            printLine(QStringLiteral("read error: ") + readError_);
        } else {
            printLine(QStringLiteral("end of file"));
        }
        if (!draining_) {
            // An empty packet asks the decoder for the frames it still holds.
            avcodec_send_packet(codecContext_, nullptr);
            draining_ = true;
            decoderMayHoldFrames_ = true;
        }
        receiveFrames(buffer, gotFrame);
        return failure < 0 ? Packet::ReadError : Packet::EndOfFile;
    }
    if (packet_->stream_index != streamIndex_)
        return Packet::OtherStream;
    notePacket(*packet_);
    if (countPositions_ && passOver(*packet_))
        return Packet::PassedOver;

    if (avcodec_send_packet(codecContext_, packet_.get()) < 0) {
        printLine(QStringLiteral("decode audio error, skip packet"));
        return Packet::Skipped;
    }
    decoderMayHoldFrames_ = true;
    receiveFrames(buffer, gotFrame);
    if (!gotFrame) {
        printLine(QStringLiteral("didn't decode frame"));
        return Packet::Skipped;
    }
    return Packet::Decoded;
}

// Writes the pending frame, then every frame the decoder gives, until the
// decoder wants more input or the buffer is full (false: frames stay carried).
bool StreamDecoder::receiveFrames(AudioPCMBuffer& buffer, bool& gotFrame)
{
    for (;;) {
        if (pending_ && !writePending(buffer))
            return false;
        if (!decoderMayHoldFrames_)
            return true;
        av_frame_unref(frame_.get());
        const int received = avcodec_receive_frame(codecContext_, frame_.get());
        if (received < 0) {
            decoderMayHoldFrames_ = false;
            // A resampled ending: the resampler's filter still holds the last samples.
            if (received == AVERROR_EOF && converter_.drain(*resampled_)) {
                pending_ = resampled_.get();
                pendingPath_ = FrameConverter::Path::Copy;
                carryOffset_ = dropCountFor(*pending_);
                continue;
            }
            if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
                printLine(QStringLiteral("decode audio error, skip packet"));
            return true;
        }
        gotFrame = true;
        ++decodedFrameCount_;
        learnFrom(*frame_);
        takeFrame(*frame_);
    }
}

// Makes a decoded frame the pending one, in the form it is written in.
void StreamDecoder::takeFrame(AVFrame& frame)
{
    lastFrameSize_ = std::uint32_t(std::max(frame.nb_samples, 0));
    const auto path = converter_.prepare(frame);
    if (path == FrameConverter::Path::Resample) {
        if (!converter_.resample(frame, *resampled_)) {
            printLine(QStringLiteral("audio resample failed"));
            return;
        }
        pending_ = resampled_.get();
        pendingPath_ = FrameConverter::Path::Copy;
        lastFrameSize_ = std::uint32_t(resampled_->nb_samples);
    } else if (path) {
        pending_ = &frame;
        pendingPath_ = *path;
    } else {
        // The resampler cannot take this frame's layout, format or rate.
        printLine(QStringLiteral("audio resample failed"));
        return;
    }
    carryOffset_ = dropCountFor(*pending_);
}

// Writes as much of the pending frame as fits, from carryOffset_ on.
bool StreamDecoder::writePending(AudioPCMBuffer& buffer)
{
    const AVFrame& frame = *pending_;
    const std::uint32_t left = std::uint32_t(std::max(frame.nb_samples - carryOffset_, 0));
    const std::uint32_t room = buffer.frameCapacity() - buffer.frameLength();
    const std::uint32_t n = std::min(left, room);

    std::uint32_t written = n;
    if (n > 0) {
        float* planes[2] = {};
        for (std::uint32_t c = 0; c < output_.channelCount(); ++c)
            planes[c] = buffer.floatChannelData()[c] + buffer.frameLength();
        if (pendingPath_ == FrameConverter::Path::Copy) {
            for (std::uint32_t c = 0; c < output_.channelCount(); ++c) {
                const auto* plane = reinterpret_cast<const float*>(frame.extended_data[c]);
                std::memcpy(planes[c], plane + carryOffset_, n * sizeof(float));
            }
        } else {
            const int converted = converter_.convert(frame, carryOffset_, int(n), planes);
            if (converted < 0) {
                // The frame is dropped; the buffer keeps only what was converted.
                printLine(QStringLiteral("audio resample failed"));
                written = 0;
            } else {
                written = std::uint32_t(converted);
            }
        }
    }
    buffer.setFrameLength(buffer.frameLength() + written);
    carryOffset_ += int(n);
    if (carryOffset_ < frame.nb_samples)
        return false;
    pending_ = nullptr;
    carryOffset_ = 0;
    return true;
}

// --- positions

void StreamDecoder::learnFrom(const AVFrame& frame)
{
    if (!learning_)
        return;
    if (!firstTimestamp_) {
        firstTimestamp_ = timestampOf(frame) != AV_NOPTS_VALUE ? timestampOf(frame) : firstTimestamp();
        firstFrameSize_ = frame.nb_samples;
        return;
    }
    const bool coarse = std::int64_t(timeBase_.num) * std::int64_t(output_.sampleRate()) > std::int64_t(timeBase_.den);
    if (coarse && frame.nb_samples == firstFrameSize_ && frame.sample_rate == int(output_.sampleRate()))
        gridFrameSize_ = frame.nb_samples;
    learning_ = false;
}

// Decodes, without writing or printing, until the stream's first frames
// have shown where it starts.
void StreamDecoder::learnStart()
{
    for (int packets = 0; learning_ && packets < StartSearchPackets;) {
        if (readPacket() < 0)
            break;
        if (packet_->stream_index != streamIndex_)
            continue;
        notePacket(*packet_);
        ++packets;
        if (avcodec_send_packet(codecContext_, packet_.get()) < 0)
            continue;
        while (learning_ && avcodec_receive_frame(codecContext_, frame_.get()) >= 0)
            learnFrom(*frame_);
    }
    learning_ = false;
}

// The first packet of the stream from where the opening left the input.
void StreamDecoder::notePacket(const AVPacket& packet)
{
    if (packetRead_)
        return;
    packetRead_ = true;
    if (packet.dts != AV_NOPTS_VALUE)
        firstPacketTimestamp_ = packet.dts;
    else if (packet.pts != AV_NOPTS_VALUE)
        firstPacketTimestamp_ = packet.pts;
    // Demultiplexers with a generic index are those of raw streams, whose
    // time stamps are the parser's sums of frame lengths.
    const bool parserTimed = formatContext_->iformat && (formatContext_->iformat->flags & AVFMT_GENERIC_INDEX);
    const std::int64_t ticks = std::int64_t(output_.sampleRate()) * timeBase_.num;
    countPositions_ = parserTimed && packet.duration > 0 && ticks > 0 && (packet.duration * ticks) % timeBase_.den != 0;
    if (countPositions_) {
        nextPosition_ = 0;
        packetPosition_ = 0;
    }
}

// Counts the packet's samples; true when it ends before where decoding is
// to start, so that it is not decoded.
bool StreamDecoder::passOver(const AVPacket& packet)
{
    if (!packetPosition_)
        return false;
    const std::int64_t at = *packetPosition_;
    const std::int64_t timestamp = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    const std::int64_t spacing = std::int64_t(output_.sampleRate()) / 2;
    if (timestamp != AV_NOPTS_VALUE &&
        (countedPoints_.empty() ||
         (timestamp > countedPoints_.back().timestamp && at >= countedPoints_.back().position + spacing)))
        countedPoints_.push_back({timestamp, at});
    const auto samples = samplesIn(packet);
    packetPosition_ = samples ? std::optional(at + *samples) : std::nullopt;
    if (passingOver_ && samples && at + *samples <= decodeFrom_)
        return true;
    if (passingOver_) {
        // Frames are placed by counting on from here.
        nextPosition_ = at;
        passingOver_ = false;
    }
    return false;
}

std::optional<StreamDecoder::CountedPoint> StreamDecoder::countedPointBefore(std::int64_t position) const
{
    const auto after = std::upper_bound(countedPoints_.begin(), countedPoints_.end(), position,
                                        [](std::int64_t p, const CountedPoint& point) { return p < point.position; });
    if (after == countedPoints_.begin())
        return std::nullopt;
    return *std::prev(after);
}

// The samples a packet holds, from its duration: the parser rounds it down
// to a tick, which is finer than a sample, so the nearest whole sample count
// is the true one.
std::optional<std::int64_t> StreamDecoder::samplesIn(const AVPacket& packet) const
{
    if (packet.duration <= 0)
        return std::nullopt;
    return av_rescale_q_rnd(packet.duration, timeBase_, AVRational{1, int(output_.sampleRate())}, AV_ROUND_NEAR_INF);
}

StreamDecoder::Lead StreamDecoder::leadBefore(std::int64_t target)
{
    Lead lead;
    bool first = true;
    for (int packets = 0; packets < StartSearchPackets;) {
        if (readPacket() < 0)
            break;
        if (packet_->stream_index != streamIndex_)
            continue;
        ++packets;
        const std::int64_t at = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
        if (first) {
            first = false;
            if (at != AV_NOPTS_VALUE)
                lead.start = at;
        }
        if (at == AV_NOPTS_VALUE || at >= target)
            break;
        lead.bytes += packet_->size;
    }
    av_packet_unref(packet_.get());
    return lead;
}

std::int64_t StreamDecoder::firstTimestamp() const
{
    if (firstTimestamp_)
        return *firstTimestamp_;
    return streamStart_ != AV_NOPTS_VALUE ? streamStart_ : 0;
}

std::int64_t StreamDecoder::timestampAt(std::int64_t position)
{
    if (learning_ && !firstTimestamp_)
        learnStart();
    return firstTimestamp() +
           av_rescale_q_rnd(position, AVRational{1, int(output_.sampleRate())}, timeBase_, AV_ROUND_DOWN);
}

std::optional<std::int64_t> StreamDecoder::positionOf(const AVFrame& frame) const
{
    const std::int64_t timestamp = timestampOf(frame);
    if (timestamp == AV_NOPTS_VALUE || countPositions_)
        return nextPosition_;
    std::int64_t position = av_rescale_q_rnd(timestamp - firstTimestamp(), timeBase_,
                                             AVRational{1, int(output_.sampleRate())}, AV_ROUND_NEAR_INF);
    if (gridFrameSize_ > 0 && frame.nb_samples == gridFrameSize_) {
        const std::int64_t half = gridFrameSize_ / 2;
        const std::int64_t rounded = position >= 0 ? position + half : position - half;
        position = rounded / gridFrameSize_ * gridFrameSize_;
    }
    return position;
}

// Samples of this frame that lie before the drop point (all of them while
// the frame ends before it).
int StreamDecoder::dropCountFor(const AVFrame& frame)
{
    const auto position = positionOf(frame);
    nextPosition_ = position ? std::optional(*position + frame.nb_samples) : std::nullopt;
    if (!dropBefore_)
        return 0;
    if (!position) {
        dropBefore_.reset();
        return 0;
    }
    const std::int64_t early = *dropBefore_ - *position;
    if (early >= frame.nb_samples)
        return frame.nb_samples;
    dropBefore_.reset();
    return int(std::max<std::int64_t>(early, 0));
}

} // namespace lyre
