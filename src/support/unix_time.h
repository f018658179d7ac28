#pragma once
// Time counts: signed 32-bit seconds since local midnight at the start of 31 December 1969.
// The epoch is one day before the usual one on purpose: stored lists use it.
#include <cstdint>

#include "support/date_time.h"

namespace vellomar {

constexpr TDateTime UnixEpochDay = 25568.0;

// Rounds to the nearest second (ties to even) and keeps the low 32 bits, so date-times after
// 03:14:07 on 18 January 2038 wrap to negative counts. NaN gives 0.
int32_t UnixTimeFromDateTime(TDateTime value);
// Negative counts give 0.0, the date-time origin.
TDateTime DateTimeFromUnixTime(int32_t seconds);
int32_t UnixTimeNow(const TClock& clock);

}  // namespace vellomar
