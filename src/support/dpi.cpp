#include "support/dpi.h"

namespace vellomar {

namespace {

// a * b / c rounded half away from zero, as MulDiv does, in 64 bits so nothing overflows.
int32_t MulDivRounded(int32_t a, int32_t b, int32_t c) {
    const int64_t product = int64_t{a} * b;
    const int64_t half = c / 2;
    const int64_t result = product >= 0 ? (product + half) / c : (product - half) / c;
    if (result > INT32_MAX)
        return INT32_MAX;
    if (result < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(result);
}

int Checked(int dpi) {
    return dpi > 0 ? dpi : kDefaultDpi;
}

}  // namespace

int32_t ScaleToDpi(int32_t length96, int dpi) {
    return MulDivRounded(length96, Checked(dpi), kDefaultDpi);
}

int32_t ScaleFromDpi(int32_t length, int dpi) {
    return MulDivRounded(length, kDefaultDpi, Checked(dpi));
}

}  // namespace vellomar
