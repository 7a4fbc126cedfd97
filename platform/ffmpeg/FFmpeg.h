#pragma once
// RAII owners for FFmpeg handles: every FFmpeg object the system makes is
// held by one of these, freed by its matching function. No av_*_free or
// avformat_close_input is called anywhere else.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

namespace lyre::ff {

struct FormatInputDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
// A demultiplexer opened with avformat_open_input.
using FormatInput = std::unique_ptr<AVFormatContext, FormatInputDeleter>;

struct FormatContextDeleter {
    void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};
// A context from avformat_alloc_context that was never opened as an input.
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

struct FormatOutputDeleter {
    void operator()(AVFormatContext* p) const
    {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
// A muxer from avformat_alloc_output_context2; closes its AVIOContext too
// unless the caller took it over (set pb to null first).
using FormatOutput = std::unique_ptr<AVFormatContext, FormatOutputDeleter>;

struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

struct ResamplerDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
using Resampler = std::unique_ptr<SwrContext, ResamplerDeleter>;

struct IOContextDeleter {
    void operator()(AVIOContext* p) const
    {
        if (p)
            av_freep(&p->buffer);
        avio_context_free(&p);
    }
};
// A custom AVIOContext from avio_alloc_context, with its buffer.
using IOContext = std::unique_ptr<AVIOContext, IOContextDeleter>;

struct ChannelLayout {
    AVChannelLayout layout{};
    ChannelLayout() = default;
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
    ~ChannelLayout() { av_channel_layout_uninit(&layout); }
};

inline Frame makeFrame() { return Frame(av_frame_alloc()); }
inline Packet makePacket() { return Packet(av_packet_alloc()); }

// FFmpeg's text for an error code ("Invalid data found when processing input").
inline std::string errorString(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace lyre::ff
