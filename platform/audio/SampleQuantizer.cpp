#include "audio/SampleQuantizer.h"

#include <cmath>
#include <cstring>

namespace lyre {

namespace {

// Round to nearest within [-scale, scale - 1]; NaN is 0.
inline std::int32_t quantize(float x, float scale)
{
    float v = x * scale;
    if (!(v >= -scale)) // also NaN
        v = std::isnan(v) ? 0.0f : -scale;
    else if (v > scale - 1)
        v = scale - 1;
    return std::int32_t(std::lrint(v));
}

} // namespace

SampleQuantizer SampleQuantizer::forFormat(AVSampleFormat format, int bits)
{
    SampleQuantizer q;
    if (format == AV_SAMPLE_FMT_S16P) {
        q.kind_ = Kind::Int16;
        q.scale_ = 32768.0f;
    } else if (format == AV_SAMPLE_FMT_S32P) {
        q.kind_ = Kind::Int32;
        q.scale_ = std::ldexp(1.0f, bits - 1);
        q.shift_ = 32 - bits;
    }
    return q;
}

void SampleQuantizer::convert(const float* in, std::uint8_t* out, int offset, int count) const
{
    switch (kind_) {
    case Kind::Float:
        std::memcpy(reinterpret_cast<float*>(out) + offset, in, std::size_t(count) * sizeof(float));
        break;
    case Kind::Int16: {
        auto* dst = reinterpret_cast<std::int16_t*>(out) + offset;
        for (int i = 0; i < count; ++i)
            dst[i] = std::int16_t(quantize(in[i], scale_));
        break;
    }
    case Kind::Int32: {
        auto* dst = reinterpret_cast<std::int32_t*>(out) + offset;
        for (int i = 0; i < count; ++i)
            dst[i] = std::int32_t(std::uint32_t(quantize(in[i], scale_)) << shift_);
        break;
    }
    }
}

} // namespace lyre
