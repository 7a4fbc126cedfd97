#include "MediaInput.h"

#include "audio/AudioFormat.h"
#include "core/Error.h"
#include "core/Strings.h"

#include <QByteArrayView>
#include <algorithm>
#include <sys/stat.h>

namespace lyre {

namespace {

Error openingError(const char* english, MessageLookup lookup)
{
    return Error::make(lookup == MessageLookup::Localized ? localized(english) : QString::fromUtf8(english));
}

bool positive(AVRational r) { return r.num > 0 && r.den > 0; }

QString tagText(const char* bytes)
{
    const QByteArrayView text(bytes);
    return text.isValidUtf8() ? QString::fromUtf8(text) : QString::fromLatin1(text);
}

// What a measuring read may take: the bytes and the time. Three hours of
// MP3 at 320 kbit/s are 430 MB, read in a second or two; a file far beyond
// that, or an input that never ends, keeps what FFmpeg said of it. Between
// two packets it reads at most a few megabytes: a demultiplexer that finds
// no packet in what it reads (zeros after the audio) keeps all of it in its
// parser, so that the memory it takes grows with the read.
constexpr std::int64_t MeasuringBytes = std::int64_t(2) << 30;
constexpr std::int64_t MeasuringGapBytes = MaximumPacketReadBytes;
constexpr std::int64_t MeasuringMicroseconds = 30 * std::int64_t(AV_TIME_BASE);

struct MeasuringLimits {
    const std::function<bool()>& stop;
    std::int64_t deadline; // av_gettime_relative()
    const AVFormatContext* input = nullptr;
    std::int64_t lastPacketAt = 0; // the bytes read up to the last packet
    bool noMoreMedia = false;      // stopped where no packet came any more
};

int interruptMeasuring(void* opaque)
{
    auto* limits = static_cast<MeasuringLimits*>(opaque);
    if (limits->input && limits->input->pb) {
        const std::int64_t at = limits->input->pb->bytes_read;
        if (at - limits->lastPacketAt > MeasuringGapBytes)
            limits->noMoreMedia = true;
        if (at > MeasuringBytes || limits->noMoreMedia)
            return 1;
    }
    return (limits->stop && limits->stop()) || av_gettime_relative() > limits->deadline;
}

// The packet read in progress on this thread, if it is guarded.
thread_local const PacketReadGuard* guardedRead = nullptr;

int interruptLongPacketRead(void*)
{
    return guardedRead && guardedRead->exceeded();
}

} // namespace

PacketReadGuard::PacketReadGuard(const AVFormatContext* input)
    : input_(input), bytesBefore_(input->pb ? input->pb->bytes_read : 0), previous_(guardedRead)
{
    guardedRead = this;
}

PacketReadGuard::~PacketReadGuard()
{
    guardedRead = previous_;
}

bool PacketReadGuard::exceeded() const
{
    return input_->pb && input_->pb->bytes_read - bytesBefore_ > MaximumPacketReadBytes;
}

bool durationNeedsMeasuring(const AVFormatContext* formatContext)
{
    if (formatContext->duration == AV_NOPTS_VALUE || formatContext->duration <= 0)
        return true;
    return formatContext->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
}

std::optional<double> measureDuration(const QByteArray& path, const std::function<bool()>& stop)
{
    MeasuringLimits limits{stop, av_gettime_relative() + MeasuringMicroseconds};
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened)
        return std::nullopt;
    // Checked in every read and every wait of the input, so that neither a
    // slow input nor the caller's stop is waited out.
    opened->interrupt_callback = {interruptMeasuring, &limits};
    if (avformat_open_input(&opened, path.constData(), nullptr, nullptr) != 0)
        return std::nullopt;
    const ff::FormatInput input(opened);
    limits.input = opened;
    limits.lastPacketAt = opened->pb ? opened->pb->bytes_read : 0;
    const ff::Packet packet = ff::makePacket();
    std::int64_t first = INT64_MAX;
    std::int64_t last = INT64_MIN;
    int read;
    while ((read = av_read_frame(opened, packet.get())) >= 0) {
        const AVStream* stream = opened->streams[packet->stream_index];
        const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (at != AV_NOPTS_VALUE && positive(stream->time_base)) {
            first = std::min(first, av_rescale_q(at, stream->time_base, AV_TIME_BASE_Q));
            last = std::max(last, av_rescale_q(at + packet->duration, stream->time_base, AV_TIME_BASE_Q));
        }
        av_packet_unref(packet.get());
        // A packet may still come from what was read before the media ended.
        if (limits.noMoreMedia)
            break;
        limits.lastPacketAt = opened->pb ? opened->pb->bytes_read : 0;
        if (interruptMeasuring(&limits))
            return std::nullopt;
    }
    // Only a read to the end measures the file, or to where the media ends
    // (playback stops there too, PacketReadGuard).
    const bool toTheEnd = read == AVERROR_EOF && !(opened->pb && opened->pb->error < 0);
    if (!(toTheEnd || limits.noMoreMedia) || last <= first)
        return std::nullopt;
    return double(float(last - first) / 1000000.0f);
}

void refuseIrregularFile(const QByteArray& path, MessageLookup lookup)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        throw openingError("Couldn't open file", lookup);
}

void openMediaInput(ff::FormatInput& formatContext, const QByteArray& path, MessageLookup lookup)
{
    refuseIrregularFile(path, lookup);
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened)
        throw openingError("Couldn't open file", lookup);
    opened->interrupt_callback = {interruptLongPacketRead, nullptr};
    // On failure FFmpeg frees the context and leaves the pointer null.
    if (avformat_open_input(&opened, path.constData(), nullptr, nullptr) != 0)
        throw openingError("Couldn't open file", lookup);
    formatContext.reset(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0)
        throw openingError("Couldn't find stream information", lookup);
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

namespace {

bool takeStreamParameters(AVCodecContext* codecContext, const AVStream* stream)
{
    if (avcodec_parameters_to_context(codecContext, stream->codecpar) < 0)
        return false;
    // Frames then carry time stamps in the stream's time base, also after the
    // decoder trims priming samples.
    codecContext->pkt_timebase = stream->time_base;
    return true;
}

} // namespace

void setupDecodingStream(const AVFormatContext* formatContext, std::int64_t index, DecodingStream& stream,
                         MessageLookup lookup)
{
    const AVStream* found = streamWithIndex(formatContext, index);
    if (!found)
        throw Error::make(QStringLiteral("Audio stream with index %1 not found").arg(index));

    stream.codecContext.reset(avcodec_alloc_context3(nullptr));
    if (!stream.codecContext || !takeStreamParameters(stream.codecContext.get(), found))
        throw openingError("Could not open coded", lookup);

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
    resamplerInputLayout(codec->ch_layout, input.layout);
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &output.layout, AV_SAMPLE_FMT_FLTP, codec->sample_rate,
                                         &input.layout, codec->sample_fmt, codec->sample_rate, 0, nullptr);
    stream.swrContext.reset(resampler);
    if (made < 0 || !resampler || swr_init(resampler) < 0)
        throw openingError("Audio resampler failed to initialize", lookup);
}

ff::CodecContext openDecoderAgain(const AVStream* stream, const AVCodec* codec)
{
    ff::CodecContext opened(avcodec_alloc_context3(nullptr));
    if (!opened || !takeStreamParameters(opened.get(), stream) || avcodec_open2(opened.get(), codec, nullptr) < 0)
        return nullptr;
    return opened;
}

void resamplerInputLayout(const AVChannelLayout& layout, AVChannelLayout& into)
{
    av_channel_layout_uninit(&into);
    if (layout.nb_channels <= 0)
        av_channel_layout_default(&into, 1);
    else if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&into, layout.nb_channels);
    else
        av_channel_layout_copy(&into, &layout);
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

} // namespace lyre
