#include "support/unix_time.h"

#include <cmath>

namespace vellomar {

int32_t UnixTimeFromDateTime(TDateTime value) {
    double seconds = std::nearbyint((value - UnixEpochDay) * kSecondsPerDay);
    if (!std::isfinite(seconds))
        return 0;
    // Reduce modulo 2^32 in floating point so that no conversion overflows.
    constexpr double kWrap = 4294967296.0;
    double low = std::fmod(seconds, kWrap);
    if (low < 0)
        low += kWrap;
    return static_cast<int32_t>(static_cast<uint32_t>(low));
}

TDateTime DateTimeFromUnixTime(int32_t seconds) {
    if (seconds < 0)
        return 0.0;
    return seconds / kSecondsPerDay + UnixEpochDay;
}

int32_t UnixTimeNow(const TClock& clock) {
    return UnixTimeFromDateTime(clock.Now());
}

}  // namespace vellomar
