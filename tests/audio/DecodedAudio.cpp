/*
 * Decodes an audio file into memory the way a player reads it: libavformat opens it and picks the
 * best audio stream, and libavcodec decodes that stream's packets. The stream's metadata goes into
 * DecodedAudio before decoding starts. Each decoded frame is then appended channel by channel,
 * into integers or floats depending on the decoder's sample format. Any negative FFmpeg return is
 * turned into std::runtime_error by check.
 */
#include "DecodedAudio.h"

#include "ffmpeg/FFmpeg.h"

#include <QFile>
#include <stdexcept>

namespace lyre::test {

namespace {

// FFmpeg reports failure as a negative code; the message joins the step's name with FFmpeg's text
// for that code.
void check(int ret, const char* what)
{
    if (ret < 0)
        throw std::runtime_error(std::string(what) + ": " + ff::errorString(ret));
}

void append(DecodedAudio& out, const AVFrame& frame)
{
    const auto format = AVSampleFormat(frame.format);
    for (int ch = 0; ch < out.channels; ++ch) {
        const std::uint8_t* plane = frame.extended_data[ch];
        for (int i = 0; i < frame.nb_samples; ++i) {
            // Only planar formats are accepted, so each channel is read from its own plane. For
            // S32P at 24 stated bits, the shift is 32 - 24 = 8, which moves the decoder's
            // left-aligned sample down to 24-bit range.
            if (format == AV_SAMPLE_FMT_S16P)
                out.integers[ch].push_back(reinterpret_cast<const std::int16_t*>(plane)[i]);
            else if (format == AV_SAMPLE_FMT_S32P)
                out.integers[ch].push_back(reinterpret_cast<const std::int32_t*>(plane)[i] >> (32 - out.bitsPerRawSample));
            else if (format == AV_SAMPLE_FMT_FLTP)
                out.floats[ch].push_back(reinterpret_cast<const float*>(plane)[i]);
            else
                throw std::runtime_error("unexpected decoded format");
        }
    }
}

} // namespace

DecodedAudio decodeAudioFile(const QString& path)
{
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr), "open");
    ff::FormatInput input(raw);
    check(avformat_find_stream_info(input.get(), nullptr), "stream info");
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // av_find_best_stream returns a negative code when the file has no audio stream, so this
    // throws.
    check(index, "audio stream");
    const AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw std::runtime_error("no decoder");
    ff::CodecContext decoder(avcodec_alloc_context3(codec));
    check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), "parameters");
    check(avcodec_open2(decoder.get(), codec, nullptr), "open decoder");

    DecodedAudio out;
    out.codecName = QString::fromLatin1(codec->name);
    out.bitsPerRawSample = stream->codecpar->bits_per_raw_sample;
    out.sampleRate = stream->codecpar->sample_rate;
    out.channels = stream->codecpar->ch_layout.nb_channels;
    // Converts the stream's duration from its time base to frames. For example, 90000 ticks at
    // 1/90000 with a rate of 48000 gives 48000 frames.
    out.streamFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, out.sampleRate});
    out.formatMicroseconds = input->duration;
    out.integers.resize(std::size_t(out.channels));
    out.floats.resize(std::size_t(out.channels));

    ff::Packet packet = ff::makePacket();
    ff::Frame frame = ff::makeFrame();
    auto receive = [&] {
        // Loops until the decoder reports that it needs more input or has reached its end, both
        // negative. The unref empties the frame for the next receive.
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            out.decodedFormat = QString::fromLatin1(av_get_sample_fmt_name(AVSampleFormat(frame->format)));
            append(out, *frame);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // Packets of other streams are unreffed without being sent.
        if (packet->stream_index == index)
            check(avcodec_send_packet(decoder.get(), packet.get()), "decode");
        av_packet_unref(packet.get());
        // Reading every frame out after each send keeps the decoder's output emptied, so the next
        // send is not refused.
        receive();
    }
    // A null packet puts the decoder into draining; receive then collects the frames it still
    // holds.
    check(avcodec_send_packet(decoder.get(), nullptr), "drain");
    receive();
    return out;
}

} // namespace lyre::test
