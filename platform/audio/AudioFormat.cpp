/*
 * Allocates an AudioPCMBuffer's planes as one zeroed block, each plane starting on a 64-byte
 * boundary, and keeps frameLength within the capacity.
 */
#include "AudioFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lyre {

namespace {
constexpr std::size_t kAlignment = 64;

std::size_t alignedFrames(std::uint32_t frames)
{
    // perLine is 16 floats, so 1000 frames round up to 1008 and 0 frames to 16, and every plane is
    // a whole number of 64-byte lines.
    const std::size_t perLine = kAlignment / sizeof(float);
    // Never zero: aligned_alloc takes only whole multiples of the alignment.
    return std::max<std::size_t>(perLine, (std::size_t(frames) + perLine - 1) / perLine * perLine);
}
} // namespace

AudioPCMBuffer::AudioPCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity), storage_(nullptr, [](float* p) { std::free(p); }),
      channels_(std::make_unique<float*[]>(std::max<std::uint32_t>(1, format.channelCount())))
{
    const std::size_t stride = alignedFrames(frameCapacity);
    // Stereo at 1008 frames is 8064 bytes, a multiple of 64 as aligned_alloc requires; zero
    // channels still count as one plane.
    const std::size_t bytes = stride * std::max<std::uint32_t>(1, format.channelCount()) * sizeof(float);
    storage_.reset(static_cast<float*>(std::aligned_alloc(kAlignment, bytes)));
    if (!storage_)
        throw std::bad_alloc();
    std::memset(storage_.get(), 0, bytes);
    for (std::uint32_t c = 0; c < format.channelCount(); ++c)
        channels_[c] = storage_.get() + c * stride;
}

AudioPCMBuffer::~AudioPCMBuffer() = default;

void AudioPCMBuffer::setFrameLength(std::uint32_t length)
{
    frameLength_ = std::min(length, frameCapacity_);
}

} // namespace lyre
