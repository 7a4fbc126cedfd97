#pragma once
// Brings decoded frames to the output format chosen when the stream was
// opened: deinterleaved float, one or two channels, at the source's rate.
//
// A stream may change its channel layout, sample format or rate partway (two
// encodes joined end to end, a broadcast that switches from stereo to mono).
// Each frame is looked at on its own: the resampler is set up again whenever
// a frame differs from what it was last set up for, and the output stays as
// it was, so the player's buffers and the export's file never change shape.
//
// Threads: none of its own. One StreamDecoder uses it, under its caller's lock.

#include "audio/AudioFormat.h"
#include "ffmpeg/FFmpeg.h"

#include <cstdint>
#include <optional>

namespace lyre {

class FrameConverter {
public:
    // Copy: the frame is already planar float in the output's channels and
    // rate. Convert: the resampler changes format and channels, sample for
    // sample. Resample: the frame's rate differs from the output's, so its
    // length changes too; it goes whole through resample().
    enum class Path { Copy, Convert, Resample };
    // CopyPlanarFloat lets matching frames be copied (the player);
    // ConvertAll sends every frame that is not resampled through the
    // resampler (the export).
    enum class Mode { CopyPlanarFloat, ConvertAll };

    // `resampler` was set up for `decoder` as it was opened; it stays owned by
    // the caller.
    FrameConverter(SwrContext* resampler, const AVCodecContext* decoder, const AudioFormat& output, Mode mode);

    // The way this frame reaches the output, with the resampler set up for it
    // first when its layout, format or rate are not those it was set up for.
    // Nothing when the resampler refuses that set-up: the frame is lost.
    std::optional<Path> prepare(const AVFrame& frame);

    // Convert path: `count` samples of `frame` from sample `offset` on into
    // the planes; the samples written, or a negative error.
    int convert(const AVFrame& frame, int offset, int count, float* const* planes);
    // Resample path: the whole frame at the output's rate into `into`
    // (planar float, the output's channels; its length is what the resampler
    // gave, which can be 0 while it fills its filter). False on failure.
    bool resample(const AVFrame& frame, AVFrame& into);
    // At the end of the stream: what the resampler still holds, into `into`.
    // False when it holds nothing.
    bool drain(AVFrame& into);
    // After a seek: forgets what the resampler holds from before.
    void reset();

private:
    struct Input {
        AVSampleFormat format = AV_SAMPLE_FMT_NONE;
        int rate = 0;
        ff::ChannelLayout layout;
    };
    static void readInput(const AVChannelLayout& layout, AVSampleFormat format, int rate, Input& input);
    bool matches(const Input& input) const;
    bool setUp(Input& input); // not const: FFmpeg 5.1 takes the layouts so
    bool allocateOutput(AVFrame& into, int samples) const;

    SwrContext* resampler_;
    const AudioFormat output_;
    const bool copyPlanarFloat_;
    ff::ChannelLayout outputLayout_;
    Input current_; // what the resampler is set up for
    bool ready_ = true;
    bool holdsSamples_ = false; // resampling: its filter may hold input
};

} // namespace lyre
