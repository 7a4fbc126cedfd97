#pragma once
// Four-character codes ('kLib', 'aac ') carried as 32-bit numbers, the first
// character in the high byte, as the platform's formats and scripting kinds are.

#include <cstdint>

namespace lyre {

using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(const char (&code)[5])
{
    return FourCharCode(std::uint8_t(code[0])) << 24 | FourCharCode(std::uint8_t(code[1])) << 16
        | FourCharCode(std::uint8_t(code[2])) << 8 | FourCharCode(std::uint8_t(code[3]));
}

} // namespace lyre
