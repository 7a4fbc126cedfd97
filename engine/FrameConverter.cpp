/*
 * Brings each decoded frame to the output's planar float. prepare() picks the frame's path and
 * sets up the caller's resampler again whenever the frame's layout, format or rate differ from
 * current_. convert() and resample() then run that resampler, drain() empties it at the end of the
 * stream, and reset() forgets its contents after a seek. ready_ and holdsSamples_ carry its state
 * between calls: a drain, or a reset of a resampling set-up, clears ready_, so the next prepare()
 * sets it up afresh.
 */
#include "FrameConverter.h"

#include "MediaInput.h"

#include <array>

namespace lyre {

namespace {

// Planes of one frame handed to the resampler at once; a frame with more
// channels than this is refused rather than read past the array.
constexpr int MaximumPlanes = 64;

} // namespace

FrameConverter::FrameConverter(SwrContext* resampler, const AVCodecContext* decoder, const AudioFormat& output,
                               Mode mode)
    : resampler_(resampler), output_(output), copyPlanarFloat_(mode == Mode::CopyPlanarFloat)
{
    // The output layout is the default one for the output's channel count, whatever layout the
    // source had.
    av_channel_layout_default(&outputLayout_.layout, int(output.channelCount()));
    // current_ starts as the decoder was opened, which matches the set-up the caller's resampler
    // already has, so ready_ can start true.
    readInput(decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, current_);
}

void FrameConverter::readInput(const AVChannelLayout& layout, AVSampleFormat format, int rate, Input& input)
{
    resamplerInputLayout(layout, input.layout.layout);
    input.format = format;
    input.rate = rate;
}

bool FrameConverter::matches(const Input& input) const
{
    return input.format == current_.format && input.rate == current_.rate &&
           av_channel_layout_compare(&input.layout.layout, &current_.layout.layout) == 0;
}

std::optional<FrameConverter::Path> FrameConverter::prepare(const AVFrame& frame)
{
    const int channels = frame.ch_layout.nb_channels;
    // A frame that carries no rate keeps the rate of the last set-up.
    const int rate = frame.sample_rate > 0 ? frame.sample_rate : current_.rate;
    // The copy path bypasses the resampler, so current_, ready_ and holdsSamples_ stay as they
    // were.
    if (rate == int(output_.sampleRate()) && copyPlanarFloat_ && frame.format == AV_SAMPLE_FMT_FLTP &&
        channels == int(output_.channelCount()))
        return Path::Copy;

    Input input;
    readInput(frame.ch_layout, AVSampleFormat(frame.format), rate, input);
    // Only a changed input, or a resampler left unready by a drain, reset or failed set-up, costs
    // a new set-up.
    if (!ready_ || !matches(input)) {
        if (!setUp(input))
            return std::nullopt;
    }
    if (rate == int(output_.sampleRate()))
        return Path::Convert;
    // From here until a drain or reset, the filter may keep input back.
    holdsSamples_ = true;
    return Path::Resample;
}

bool FrameConverter::setUp(Input& input)
{
    // The same context is set up again: its owner keeps it for its whole life.
    SwrContext* resampler = resampler_;
    // The existing context is handed in to be configured in place; if a different pointer comes
    // back, the set-up counts as failed.
    const int made = swr_alloc_set_opts2(&resampler, &outputLayout_.layout, AV_SAMPLE_FMT_FLTP,
                                         int(output_.sampleRate()), &input.layout.layout, input.format, input.rate, 0,
                                         nullptr);
    ready_ = made >= 0 && resampler == resampler_ && swr_init(resampler_) >= 0;
    // A new set-up starts with an empty filter, whether or not it succeeded.
    holdsSamples_ = false;
    // On failure current_ keeps the old values, but ready_ stays false, so the next frame tries
    // again.
    if (ready_) {
        current_.format = input.format;
        current_.rate = input.rate;
        av_channel_layout_uninit(&current_.layout.layout);
        av_channel_layout_copy(&current_.layout.layout, &input.layout.layout);
    }
    return ready_;
}

int FrameConverter::convert(const AVFrame& frame, int offset, int count, float* const* planes)
{
    const auto format = AVSampleFormat(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame.ch_layout.nb_channels;
    const int inputPlanes = planar ? channels : 1;
    if (inputPlanes > MaximumPlanes || output_.channelCount() > 2)
        return AVERROR(EINVAL);
    // The byte distance between two samples in one plane. Interleaved 16-bit stereo gives 2 × 2 =
    // 4, so offset 10 starts 40 bytes in.
    const std::size_t step = std::size_t(av_get_bytes_per_sample(format)) * std::size_t(planar ? 1 : channels);
    std::array<const std::uint8_t*, MaximumPlanes> in{};
    for (int p = 0; p < inputPlanes; ++p)
        in[std::size_t(p)] = frame.extended_data[p] + std::size_t(offset) * step;
    std::array<std::uint8_t*, 2> out{};
    for (std::uint32_t c = 0; c < output_.channelCount(); ++c)
        out[c] = reinterpret_cast<std::uint8_t*>(planes[c]);
    return swr_convert(resampler_, out.data(), count, in.data(), count);
}

bool FrameConverter::allocateOutput(AVFrame& into, int samples) const
{
    av_frame_unref(&into);
    into.format = AV_SAMPLE_FMT_FLTP;
    into.sample_rate = int(output_.sampleRate());
    into.nb_samples = samples;
    return av_channel_layout_copy(&into.ch_layout, &outputLayout_.layout) >= 0 &&
           av_frame_get_buffer(&into, 0) >= 0;
}

bool FrameConverter::resample(const AVFrame& frame, AVFrame& into)
{
    // This is the most output the resampler can give for this frame plus what it already holds.
    const int capacity = swr_get_out_samples(resampler_, frame.nb_samples);
    // At least one sample is requested, so a capacity of 0 still has a buffer to allocate.
    if (capacity < 0 || !allocateOutput(into, std::max(capacity, 1)))
        return false;
    const int made = swr_convert(resampler_, into.extended_data, capacity,
                                 const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (made < 0)
        return false;
    into.nb_samples = made;
    into.pts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    return true;
}

bool FrameConverter::drain(AVFrame& into)
{
    if (!holdsSamples_ || !ready_)
        return false;
    // A drained resampler takes no more input until it is set up again.
    holdsSamples_ = false;
    ready_ = false;
    // A capacity of 0 means nothing is pending, and it is reported like an empty drain.
    const int capacity = swr_get_out_samples(resampler_, 0);
    if (capacity <= 0 || !allocateOutput(into, capacity))
        return false;
    const int made = swr_convert(resampler_, into.extended_data, capacity, nullptr, 0);
    into.nb_samples = std::max(made, 0);
    // The drained tail has no timestamp of its own.
    into.pts = AV_NOPTS_VALUE;
    return made > 0;
}

void FrameConverter::reset()
{
    // Only a resampling set-up keeps samples between calls; setting it up
    // again empties it.
    if (holdsSamples_)
        ready_ = false;
    holdsSamples_ = false;
}

} // namespace lyre
