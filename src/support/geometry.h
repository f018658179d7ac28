#pragma once
#include <cstdint>

namespace vellomar {

// Screen or client pixels, as Windows gives them.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

}  // namespace vellomar
