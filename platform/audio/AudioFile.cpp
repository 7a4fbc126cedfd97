// The ".m4a" writer: float buffers are cut into the encoder's blocks (AAC
// 1024 frames, Apple Lossless 4096), each filled in place, so the steady
// state allocates nothing but the encoder's packets; the packets go to the
// ipod muxer over a file we created exclusively. The blocks that a buffer
// completes are encoded before its write returns (BlockEncoder): Apple
// Lossless on two encoders at once, since each of its packets depends on its
// own block alone.
//
// The track's timescale and the movie's are both the sample rate, so the edit
// list that hides the AAC encoder's priming, and the track's length, are
// exact to the frame.
//
// Threads: the thread that uses the AudioFile runs everything, but for the
// Apple Lossless encoder's second context, whose thread ("lyre-encode-odd")
// works only inside a call of writeFromBuffer or close.

#include "audio/AudioFile.h"

#include "audio/BlockEncoder.h"
#include "audio/FileOutput.h"
#include "audio/SampleQuantizer.h"
#include "core/Error.h"
#include "ffmpeg/FFmpeg.h"

#include <QFile>
#include <cmath>
#include <optional>

namespace lyre {

namespace {

QString formatName(std::uint32_t code)
{
    QString name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name += QChar(char((code >> shift) & 0xff));
    return name;
}

// AAC bit rate: 96 kb/s a channel (192 kb/s for stereo) sits where FFmpeg's
// native encoder is transparent for most music, held under the format's
// ceiling of 6144 bits a channel in each 1024-frame block for low rates.
std::int64_t aacBitRate(int sampleRate, int channels)
{
    const std::int64_t perChannel = std::min<std::int64_t>(96000, std::int64_t(sampleRate) * 6144 / 1024);
    return perChannel * channels;
}

// The encoder for the settings, opened, with global headers as MP4 needs.
ff::CodecContext openEncoder(const AudioFileSettings& settings, int sampleRate)
{
    const bool lossless = settings.formatID == kAudioFormatAppleLossless;
    const AVCodec* codec = avcodec_find_encoder_by_name(lossless ? "alac" : "aac");
    if (!codec)
        throw Error::make(QStringLiteral("No encoder for the format '%1'").arg(formatName(settings.formatID)));
    ff::CodecContext context(avcodec_alloc_context3(codec));
    if (!context)
        throw posixError(ENOMEM);
    av_channel_layout_default(&context->ch_layout, int(settings.numberOfChannels));
    context->sample_rate = sampleRate;
    context->time_base = AVRational{1, sampleRate};
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!lossless) {
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context->bit_rate = aacBitRate(sampleRate, int(settings.numberOfChannels));
    } else if (settings.sourceBitsPerSample > 0 && settings.sourceBitsPerSample <= 16) {
        context->sample_fmt = AV_SAMPLE_FMT_S16P;
        context->bits_per_raw_sample = 16;
    } else {
        context->sample_fmt = AV_SAMPLE_FMT_S32P;
        context->bits_per_raw_sample = 24;
    }
    if (int ret = avcodec_open2(context.get(), codec, nullptr); ret < 0)
        throw Error::make(QStringLiteral("The %1 encoder can't write %2 channels at %3 Hz: %4")
                              .arg(QString::fromLatin1(codec->name))
                              .arg(settings.numberOfChannels)
                              .arg(sampleRate)
                              .arg(QString::fromStdString(ff::errorString(ret))));
    return context;
}

// The sample rate as the integer the container stores; Error for one it can't.
int checkedSettings(const AudioFileSettings& settings)
{
    if (settings.formatID != kAudioFormatMPEG4AAC && settings.formatID != kAudioFormatAppleLossless)
        throw Error::make(QStringLiteral("Can't write audio in the format '%1'").arg(formatName(settings.formatID)));
    if (!settings.linearPCMIsFloat)
        throw Error::make(QStringLiteral("The audio file writer takes float samples only"));
    const double rate = settings.sampleRate;
    if (!(rate >= MinimumSampleRate && rate <= MaximumSampleRate) || rate != std::floor(rate))
        throw Error::make(QStringLiteral("Can't write audio at %1 Hz").arg(rate));
    if (settings.numberOfChannels < 1 || settings.numberOfChannels > 8)
        throw Error::make(QStringLiteral("Can't write audio with %1 channels").arg(settings.numberOfChannels));
    return int(rate);
}

} // namespace

struct AudioFile::Impl {
    QString path;
    AudioFormat format;
    std::optional<BlockEncoder> encoder;
    std::optional<FileOutput> output;
    ff::FormatOutput muxer;
    AVStream* stream = nullptr;
    SampleQuantizer quantizer;
    int frameSize = 0;
    int filled = 0; // samples of the encoder's filling block
    bool closed = false;
    std::optional<Error> failure; // the first failure; every later call repeats it

    Impl(const QString& p, const AudioFileSettings& settings, int rate)
        : path(p), format(AudioFormat::standard(rate, settings.numberOfChannels))
    {
    }
    ~Impl()
    {
        if (muxer)
            muxer->pb = nullptr; // the AVIOContext is the FileOutput's
    }

    void open(const AudioFileSettings& settings);
    void write(const AudioPCMBuffer& buffer);
    enum class Drain { No, Yes };
    void encode(Drain drain);
    void mux(AVPacket& packet);
    void finish();
    [[noreturn]] void throwFailure(int ret, const char* what);
};

void AudioFile::Impl::open(const AudioFileSettings& settings)
{
    const int rate = int(format.sampleRate());
    // Apple Lossless codes each packet from its own block alone; AAC carries
    // its state from one block to the next.
    const int contexts = settings.formatID == kAudioFormatAppleLossless ? 2 : 1;
    encoder.emplace([&] { return openEncoder(settings, rate); }, contexts);
    const AVCodecContext& context = encoder->context();
    quantizer = SampleQuantizer::forFormat(context.sample_fmt, context.bits_per_raw_sample);
    frameSize = encoder->frameSize();

    output.emplace(path);
    AVFormatContext* raw = nullptr;
    if (int ret = avformat_alloc_output_context2(&raw, nullptr, "ipod", QFile::encodeName(path).constData()); ret < 0)
        throwFailure(ret, "set up");
    muxer.reset(raw);
    muxer->pb = output->io();
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    muxer->flush_packets = 0; // the AVIOContext's buffer decides when the disk sees the bytes
    stream = avformat_new_stream(muxer.get(), nullptr);
    if (!stream)
        throwFailure(AVERROR(ENOMEM), "set up");
    if (int ret = avcodec_parameters_from_context(stream->codecpar, &context); ret < 0)
        throwFailure(ret, "set up");
    stream->time_base = context.time_base;
    av_opt_set_int(muxer->priv_data, "movie_timescale", context.sample_rate, 0);
    if (int ret = avformat_write_header(muxer.get(), nullptr); ret < 0)
        throwFailure(ret, "write the header of");
}

void AudioFile::Impl::throwFailure(int ret, const char* what)
{
    // A failing write or seek of ours is the system's reason; anything else is FFmpeg's.
    if (output && output->error())
        throw posixError(output->error(), path);
    throw Error::make(QStringLiteral("Couldn't %1 %2: %3")
                          .arg(QLatin1String(what), path, QString::fromStdString(ff::errorString(ret))));
}

// Quantizes the buffer into the encoder's blocks. The blocks it completes
// are in the file when it returns: a batch is encoded whenever it is full,
// and at the end of the buffer.
void AudioFile::Impl::write(const AudioPCMBuffer& buffer)
{
    const std::uint32_t frames = buffer.frameLength();
    const float* const* planes = buffer.floatChannelData();
    for (std::uint32_t done = 0; done < frames;) {
        AVFrame* block = encoder->filling();
        if (!block)
            throw posixError(ENOMEM);
        const int n = int(std::min<std::uint32_t>(frames - done, std::uint32_t(frameSize - filled)));
        for (int ch = 0; ch < int(format.channelCount()); ++ch)
            quantizer.convert(planes[ch] + done, block->extended_data[ch], filled, n);
        filled += n;
        done += std::uint32_t(n);
        if (filled == frameSize) {
            filled = 0;
            if (encoder->queue(frameSize))
                encode(Drain::No);
        }
    }
    encode(Drain::No);
}

void AudioFile::Impl::encode(Drain drain)
{
    const auto toMuxer = [this](AVPacket& packet) { mux(packet); };
    if (int ret = drain == Drain::Yes ? encoder->drain(toMuxer) : encoder->encode(toMuxer); ret < 0)
        throwFailure(ret, "encode audio for");
}

void AudioFile::Impl::mux(AVPacket& packet)
{
    av_packet_rescale_ts(&packet, encoder->context().time_base, stream->time_base);
    packet.stream_index = stream->index;
    if (int ret = av_write_frame(muxer.get(), &packet); ret < 0 || output->error())
        throwFailure(ret, "write");
}

void AudioFile::Impl::finish()
{
    if (filled > 0) {
        encoder->queue(filled); // both encoders take a short last block
        filled = 0;
    }
    encode(Drain::Yes);
    if (int ret = av_write_trailer(muxer.get()); ret < 0 || output->error())
        throwFailure(ret, "finish");
    if (int err = output->close())
        throw posixError(err, path);
}

AudioFile::AudioFile(const QString& path, const AudioFileSettings& settings)
    : impl_(std::make_unique<Impl>(path, settings, checkedSettings(settings)))
{
    try {
        impl_->open(settings);
    } catch (...) {
        // No caller can close a writer that was never made: the file goes too.
        if (impl_->output)
            impl_->output->discard();
        throw;
    }
}

AudioFile::~AudioFile()
{
    try {
        close();
    } catch (const Error&) {
        // Whoever needed to know had the error from writeFromBuffer or close.
    }
}

AudioFormat AudioFile::processingFormat() const { return impl_->format; }

const QString& AudioFile::path() const { return impl_->path; }

void AudioFile::writeFromBuffer(const AudioPCMBuffer& buffer)
{
    Impl& d = *impl_;
    if (d.failure)
        throw *d.failure;
    if (d.closed)
        throw Error::make(QStringLiteral("Can't write to %1 after it was closed").arg(d.path));
    if (buffer.format().channelCount() != d.format.channelCount() || buffer.format().sampleRate() != d.format.sampleRate())
        throw Error::make(QStringLiteral("The buffer's format is not the processing format of %1").arg(d.path));
    try {
        d.write(buffer);
    } catch (const Error& e) {
        d.failure = e;
        throw;
    }
}

void AudioFile::close()
{
    Impl& d = *impl_;
    if (d.closed)
        return;
    d.closed = true;
    try {
        if (d.failure)
            throw *d.failure;
        d.finish();
    } catch (const Error& e) {
        d.output->close();
        d.failure = e;
        throw;
    }
}

} // namespace lyre
