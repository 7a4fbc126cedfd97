#include "MediaInput.h"

#include "audio/AudioFormat.h"
#include "core/Error.h"
#include "core/Strings.h"

#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <cstring>

namespace lyre {

namespace {

Error openingError(const char* english, MessageLookup lookup)
{
    return Error::make(lookup == MessageLookup::Localized ? localized(english) : QString::fromUtf8(english));
}

// The channel layout a resampler reads: the decoder's own, or the default
// one for its channel count when the decoder leaves the order unspecified.
// A decoder that reports no channels is read as mono.
void inputLayoutOf(const AVCodecContext* codecContext, AVChannelLayout& layout)
{
    const int channels = codecContext->ch_layout.nb_channels;
    if (channels <= 0)
        av_channel_layout_default(&layout, 1);
    else if (codecContext->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, channels);
    else
        av_channel_layout_copy(&layout, &codecContext->ch_layout);
}

bool positive(AVRational r) { return r.num > 0 && r.den > 0; }

QString tagText(const char* bytes)
{
    const QByteArrayView text(bytes);
    return text.isValidUtf8() ? QString::fromUtf8(text) : QString::fromLatin1(text);
}

// The span of time stamps of every stream's packets, in AV_TIME_BASE units,
// read from a second input of the same file so that the one that plays is
// left where it stands. Without decoding: the demultiplexer's parser gives
// each packet's duration. Nothing when the file does not open again or
// holds no timed packet.
std::optional<std::int64_t> durationFromPackets(const QByteArray& path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.constData(), nullptr, nullptr) != 0)
        return std::nullopt;
    const ff::FormatInput input(opened);
    const ff::Packet packet = ff::makePacket();
    std::int64_t first = INT64_MAX;
    std::int64_t last = INT64_MIN;
    while (av_read_frame(opened, packet.get()) >= 0) {
        const AVStream* stream = opened->streams[packet->stream_index];
        const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (at != AV_NOPTS_VALUE && positive(stream->time_base)) {
            first = std::min(first, av_rescale_q(at, stream->time_base, AV_TIME_BASE_Q));
            last = std::max(last, av_rescale_q(at + packet->duration, stream->time_base, AV_TIME_BASE_Q));
        }
        av_packet_unref(packet.get());
    }
    if (last <= first)
        return std::nullopt;
    return last - first;
}

} // namespace

void openMediaInput(ff::FormatInput& formatContext, const QByteArray& path, MessageLookup lookup)
{
    AVFormatContext* opened = nullptr;
    // On failure FFmpeg frees what it allocated and leaves the pointer null.
    if (avformat_open_input(&opened, path.constData(), nullptr, nullptr) != 0)
        throw openingError("Couldn't open file", lookup);
    formatContext.reset(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0)
        throw openingError("Couldn't find stream information", lookup);
    if (opened->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE && opened->duration != AV_NOPTS_VALUE) {
        if (const auto measured = durationFromPackets(path))
            opened->duration = *measured;
    }
}

void readContainerTags(const AVFormatContext* formatContext, QMap<QString, QString>& metadata)
{
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(formatContext->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const QString key = tagText(entry->key);
        const QString value = tagText(entry->value);
        printLine(key + QStringLiteral(", ") + value);
        metadata.insert(key, value);
    }
}

AVStream* streamWithIndex(const AVFormatContext* formatContext, std::int64_t index)
{
    for (unsigned i = 0; i < formatContext->nb_streams; ++i)
        if (formatContext->streams[i]->index == static_cast<std::int32_t>(index))
            return formatContext->streams[i];
    return nullptr;
}

void setupDecodingStream(const AVFormatContext* formatContext, std::int64_t index, DecodingStream& stream,
                         MessageLookup lookup)
{
    const AVStream* found = streamWithIndex(formatContext, index);
    if (!found)
        throw Error::make(QStringLiteral("Audio stream with index %1 not found").arg(index));

    stream.codecContext.reset(avcodec_alloc_context3(nullptr));
    if (!stream.codecContext || avcodec_parameters_to_context(stream.codecContext.get(), found->codecpar) < 0)
        throw openingError("Could not open coded", lookup);
    // Frames then carry time stamps in the stream's time base, also after the
    // decoder trims priming samples.
    stream.codecContext->pkt_timebase = found->time_base;

    stream.codec = avcodec_find_decoder(stream.codecContext->codec_id);
    if (!stream.codec)
        throw openingError("Unsupported coded", lookup);
    if (avcodec_open2(stream.codecContext.get(), stream.codec, nullptr) < 0)
        throw openingError("Could not open coded", lookup);

    const AVCodecContext* codec = stream.codecContext.get();
    if (!(codec->sample_rate >= MinimumSampleRate && codec->sample_rate <= MaximumSampleRate))
        throw openingError("Unsupported sample rate", lookup);
    stream.outputChannelCount = codec->ch_layout.nb_channels > 1 ? 2u : 1u;
    stream.outputSampleRate = codec->sample_rate;

    ff::ChannelLayout output, input;
    av_channel_layout_default(&output.layout, int(*stream.outputChannelCount));
    inputLayoutOf(codec, input.layout);
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &output.layout, AV_SAMPLE_FMT_FLTP, codec->sample_rate,
                                         &input.layout, codec->sample_fmt, codec->sample_rate, 0, nullptr);
    stream.swrContext.reset(resampler);
    if (made < 0 || !resampler || swr_init(resampler) < 0)
        throw openingError("Audio resampler failed to initialize", lookup);
}

double streamTimebase(const AVStream* stream, const AVCodecContext* codecContext)
{
    if (stream && positive(stream->time_base))
        return double(stream->time_base.num) / double(stream->time_base.den);
    if (codecContext && positive(codecContext->time_base))
        return double(codecContext->time_base.num) / double(codecContext->time_base.den);
    return 0.025;
}

double mediaDuration(const AVFormatContext* formatContext, const AVStream* stream)
{
    if (formatContext->duration != AV_NOPTS_VALUE)
        return double(float(formatContext->duration) / 1000000.0f);
    if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && positive(stream->time_base))
        return double(float(double(stream->duration) * av_q2d(stream->time_base)));
    return 0;
}

// --- StreamDecoder

StreamDecoder::StreamDecoder(AVFormatContext* formatContext, AVCodecContext* codecContext, SwrContext* swrContext,
                             int streamIndex, std::uint32_t outputChannelCount, Conversion conversion)
    : formatContext_(formatContext)
    , codecContext_(codecContext)
    , swrContext_(swrContext)
    , streamIndex_(streamIndex)
    , outputChannelCount_(outputChannelCount)
    , copyPlanarFloat_(conversion == Conversion::CopyPlanarFloat)
{
    const AVStream* stream = streamWithIndex(formatContext, streamIndex);
    timeBase_ = stream ? stream->time_base : codecContext->pkt_timebase;
}

void StreamDecoder::reset(std::optional<std::int64_t> dropBefore)
{
    avcodec_flush_buffers(codecContext_);
    av_frame_unref(frame_.get());
    carryOffset_ = -1;
    decoderMayHoldFrames_ = false;
    draining_ = false;
    dropBefore_ = dropBefore;
}

bool StreamDecoder::writeCarried(AudioPCMBuffer& buffer)
{
    bool gotFrame = false;
    return receiveFrames(buffer, gotFrame);
}

StreamDecoder::Packet StreamDecoder::decodeNextPacket(AudioPCMBuffer& buffer)
{
    bool gotFrame = false;
    av_packet_unref(packet_.get());
    if (av_read_frame(formatContext_, packet_.get()) < 0) {
        printLine(QStringLiteral("end of file"));
        if (!draining_) {
            // An empty packet asks the decoder for the frames it still holds.
            avcodec_send_packet(codecContext_, nullptr);
            draining_ = true;
            decoderMayHoldFrames_ = true;
        }
        receiveFrames(buffer, gotFrame);
        return Packet::EndOfFile;
    }
    if (packet_->stream_index != streamIndex_)
        return Packet::OtherStream;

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

// Writes the carried frame, then every frame the decoder gives, until the
// decoder wants more input or the buffer is full (false: frames stay carried).
bool StreamDecoder::receiveFrames(AudioPCMBuffer& buffer, bool& gotFrame)
{
    for (;;) {
        if (carryOffset_ >= 0 && !writeFrame(buffer))
            return false;
        if (!decoderMayHoldFrames_)
            return true;
        av_frame_unref(frame_.get());
        const int received = avcodec_receive_frame(codecContext_, frame_.get());
        if (received < 0) {
            decoderMayHoldFrames_ = false;
            if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
                printLine(QStringLiteral("decode audio error, skip packet"));
            return true;
        }
        gotFrame = true;
        ++decodedFrameCount_;
        lastFrameSize_ = std::uint32_t(std::max(frame_->nb_samples, 0));
        carryOffset_ = dropCountFor(frame_.get());
    }
}

// Samples of this frame that lie before the drop point (all of them while
// the frame ends before it).
int StreamDecoder::dropCountFor(const AVFrame* frame)
{
    if (!dropBefore_)
        return 0;
    const std::int64_t start = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (start == AV_NOPTS_VALUE || frame->sample_rate <= 0) {
        dropBefore_.reset();
        return 0;
    }
    const std::int64_t early = av_rescale_q(*dropBefore_ - start, timeBase_, AVRational{1, frame->sample_rate});
    if (early >= frame->nb_samples)
        return frame->nb_samples;
    dropBefore_.reset();
    return int(std::max<std::int64_t>(early, 0));
}

// Writes as much of the carried frame as fits, from carryOffset_ on.
bool StreamDecoder::writeFrame(AudioPCMBuffer& buffer)
{
    const AVFrame* frame = frame_.get();
    const std::uint32_t left = std::uint32_t(std::max(frame->nb_samples - carryOffset_, 0));
    const std::uint32_t room = buffer.frameCapacity() - buffer.frameLength();
    const std::uint32_t n = std::min(left, room);
    const int frameChannels = frame->ch_layout.nb_channels;

    float* const* channels = buffer.floatChannelData();
    std::uint32_t written = n;
    if (n > 0 && copyPlanarFloat_ && frame->format == AV_SAMPLE_FMT_FLTP && frameChannels > 0) {
        for (std::uint32_t c = 0; c < outputChannelCount_; ++c) {
            const auto* plane = reinterpret_cast<const float*>(frame->extended_data[std::min<int>(int(c), frameChannels - 1)]);
            std::memcpy(channels[c] + buffer.frameLength(), plane + carryOffset_, n * sizeof(float));
        }
    } else if (n > 0) {
        std::array<std::uint8_t*, 2> out{};
        for (std::uint32_t c = 0; c < outputChannelCount_; ++c)
            out[c] = reinterpret_cast<std::uint8_t*>(channels[c] + buffer.frameLength());
        const auto format = AVSampleFormat(frame->format);
        const int bytes = av_get_bytes_per_sample(format);
        const bool planar = av_sample_fmt_is_planar(format);
        constexpr int maxPlanes = 64;
        std::array<const std::uint8_t*, maxPlanes> in{};
        const int planes = planar ? frameChannels : 1;
        for (int p = 0; p < std::min(planes, maxPlanes); ++p)
            in[p] = frame->extended_data[p] + std::size_t(carryOffset_) * bytes * (planar ? 1 : frameChannels);
        const int converted =
            planes > maxPlanes ? -1 : swr_convert(swrContext_, out.data(), int(n), in.data(), int(n));
        if (converted < 0) {
            // The frame is dropped; the buffer keeps only what was converted.
            printLine(QStringLiteral("audio resample failed"));
            written = 0;
        } else {
            written = std::uint32_t(converted);
        }
    }
    buffer.setFrameLength(buffer.frameLength() + written);
    carryOffset_ += int(n);
    if (carryOffset_ >= frame->nb_samples) {
        carryOffset_ = -1;
        return true;
    }
    return false;
}

} // namespace lyre
