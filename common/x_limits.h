// X's window sizes and places are 16-bit: a size goes up to 32767 pixels, a
// place from -32768 to 32767. Free of Qt and X headers.
#pragma once

inline constexpr int kXMaxSize = 32767;
inline constexpr int kXMinPlace = -32768;
inline constexpr int kXMaxPlace = 32767;
