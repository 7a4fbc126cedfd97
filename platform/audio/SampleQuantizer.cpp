// The conversion loops are written for the compiler to vectorise (this file
// is built with a cost model that lets it, see writer.cmake): no call per
// sample, NaN and clipping as selects that become min/max, and rounding to
// nearest even done in float arithmetic, which gives exactly what lrint gives
// in the default rounding mode.

#include "audio/SampleQuantizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lyre {

namespace {

// Round to nearest, ties to even, for |v| <= 2^23: adding 2^23 of v's sign
// leaves no fraction bits, and taking it off again is exact. Every value of
// a 24-bit or shallower integer range passes.
inline float roundToEven(float v)
{
    const float magic = std::copysign(8388608.0f, v);
    return (v + magic) - magic;
}

// x scaled and rounded to nearest within [-scale, scale - 1]; NaN is 0.
inline std::int32_t quantize(float x, float scale, float top)
{
    float v = x * scale;
    v = v == v ? v : 0.0f;
    v = v < -scale ? -scale : v;
    v = v > top ? top : v;
    return std::int32_t(roundToEven(v));
}

} // namespace

SampleQuantizer SampleQuantizer::forFormat(AVSampleFormat format, int bits)
{
    SampleQuantizer q;
    if (format == AV_SAMPLE_FMT_S16P) {
        q.kind_ = Kind::Int16;
        q.scale_ = 32768.0f;
    } else if (format == AV_SAMPLE_FMT_S32P) {
        // A float holds 24 significant bits: deeper integers can't come from it.
        bits = std::clamp(bits, 2, 24);
        q.kind_ = Kind::Int32;
        q.scale_ = std::ldexp(1.0f, bits - 1);
        q.shift_ = 32 - bits;
    }
    return q;
}

void SampleQuantizer::convert(const float* in, std::uint8_t* out, int offset, int count) const
{
    const float scale = scale_;
    const float top = scale - 1;
    switch (kind_) {
    case Kind::Float:
        std::memcpy(reinterpret_cast<float*>(out) + offset, in, std::size_t(count) * sizeof(float));
        break;
    case Kind::Int16: {
        std::int16_t* __restrict dst = reinterpret_cast<std::int16_t*>(out) + offset;
        const float* __restrict src = in;
        for (int i = 0; i < count; ++i)
            dst[i] = std::int16_t(quantize(src[i], scale, top));
        break;
    }
    case Kind::Int32: {
        std::int32_t* __restrict dst = reinterpret_cast<std::int32_t*>(out) + offset;
        const float* __restrict src = in;
        const int shift = shift_;
        for (int i = 0; i < count; ++i)
            dst[i] = std::int32_t(std::uint32_t(quantize(src[i], scale, top)) << shift);
        break;
    }
    }
}

} // namespace lyre
