#pragma once
// Float samples into an encoder's planar sample format. For the integer
// formats the float is taken as coming from an integer source of that depth
// (x = i / 2^(bits-1)), so rounding to nearest gives the source's integer
// back exactly; values beyond full scale are clipped and NaN becomes silence.
//
// Threads: none of its own; a value type.

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <cstdint>

namespace lyre {

class SampleQuantizer {
public:
    // fltp as is; s16p; s32p holding `bits` (24, at most: what a float
    // holds) significant bits in its top bits, as the Apple Lossless encoder
    // takes them.
    static SampleQuantizer forFormat(AVSampleFormat format, int bits);
    SampleQuantizer() = default;

    // Converts `count` floats into plane `out` starting at sample `offset`,
    // whole planes at a time (the encoder's blocks), in vectorised loops.
    void convert(const float* in, std::uint8_t* out, int offset, int count) const;

private:
    enum class Kind { Float, Int16, Int32 };
    Kind kind_ = Kind::Float;
    int shift_ = 0; // Int32: how far the integer sits above bit 0
    float scale_ = 1;
};

} // namespace lyre
