// The panel's documented decoding of a few variables, written out here so the
// demo server's encoding can be checked against it without the panel.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace demo_test {

// Variable 45: bytes lowest first; four characters when the lowest is above
// 32, else that one character; blanks and control characters trimmed.
inline std::string intToChars(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    std::string s =
        b[0] > 32 ? std::string(reinterpret_cast<const char*>(b), 4) : std::string(1, static_cast<char>(b[0]));
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!s.empty() && blank(s.front()))
        s.erase(s.begin());
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    return s;
}

// Variable 348: Trunc(v × 256 / 10000), the product in 32-bit arithmetic.
inline std::int32_t totalTemp(std::int32_t v)
{
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * 256u);
    return static_cast<std::int32_t>(static_cast<double>(product) / 10000.0);
}

// Variables 44 and 53: the park flag is bit 7 of the low byte of v div 100.
inline bool parkFlag(std::int32_t v) { return ((v / 100) & 0x80) != 0; }

// The TAS read-out: √T × 38.967854 × M, rounded half to even.
inline double trueAirspeed(std::int32_t mach, std::int32_t outsideTemp)
{
    const double m = mach / 1000.0;
    const double t = outsideTemp / 10000.0 + 273.15;
    return std::sqrt(t) * (38.967854 * m);
}

}  // namespace demo_test
