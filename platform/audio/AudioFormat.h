#pragma once
// The platform's standard audio format and its buffers: deinterleaved 32-bit
// float, one aligned plane per channel.

#include <cstdint>
#include <memory>

namespace lyre {

// The sample rates audio may have here, in Hz: what codecs produce, with
// room to spare. A rate outside them is a damaged header's.
constexpr double MinimumSampleRate = 1;
constexpr double MaximumSampleRate = 1e6;

class AudioFormat {
public:
    // The standard format: deinterleaved float at this rate and channel count.
    AudioFormat(double sampleRate, std::uint32_t channelCount) : sampleRate_(sampleRate), channelCount_(channelCount) {}
    static AudioFormat standard(double sampleRate, std::uint32_t channelCount) { return {sampleRate, channelCount}; }

    double sampleRate() const { return sampleRate_; }
    std::uint32_t channelCount() const { return channelCount_; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;

private:
    double sampleRate_;
    std::uint32_t channelCount_;
};

class AudioPCMBuffer {
public:
    AudioPCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity);
    ~AudioPCMBuffer();
    AudioPCMBuffer(const AudioPCMBuffer&) = delete;
    AudioPCMBuffer& operator=(const AudioPCMBuffer&) = delete;

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    // The valid frames. Setting more than the capacity sets the capacity.
    std::uint32_t frameLength() const { return frameLength_; }
    void setFrameLength(std::uint32_t length);
    // One pointer per channel, each to frameCapacity floats, 64-byte aligned.
    float* const* floatChannelData() { return channels_.get(); }
    const float* const* floatChannelData() const { return channels_.get(); }

private:
    AudioFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::unique_ptr<float[], void (*)(float*)> storage_;
    std::unique_ptr<float*[]> channels_;
};

} // namespace lyre
