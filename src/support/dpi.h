#pragma once
// Sizes in the program's layouts are given for a 96-DPI screen; a window shows them at its own
// DPI. These two turn one into the other, the way Windows rounds (MulDiv).
#include <cstdint>

namespace vellomar {

constexpr int kDefaultDpi = 96;

// A length of the 96-DPI layout at `dpi`; a DPI of 0 or less counts as 96.
int32_t ScaleToDpi(int32_t length96, int dpi);
// A length at `dpi` back in 96-DPI units, rounded to the nearest.
int32_t ScaleFromDpi(int32_t length, int dpi);

}  // namespace vellomar
