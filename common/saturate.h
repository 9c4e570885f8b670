// Narrowing an integer without overflow: a value past the ends of the narrower
// type becomes the nearer end. For sums and differences of 32-bit values taken
// in 64 bits (received values, places and sizes in pixels). Free of Qt.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

// v as a To, or To's minimum or maximum when v lies beyond it.
template <typename To>
constexpr To saturatingCast(std::int64_t v)
{
    static_assert(std::is_integral_v<To> && std::is_signed_v<To> && sizeof(To) <= sizeof(std::int64_t));
    return To(std::clamp<std::int64_t>(v, std::numeric_limits<To>::min(), std::numeric_limits<To>::max()));
}
