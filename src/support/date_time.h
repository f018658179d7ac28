#pragma once
// Date-times are days since 30 December 1899 00:00 local time, the time of day as the
// fraction: the form the lists, the browser records and the log share.
#include <cstdint>

namespace vellomar {

using TDateTime = double;

constexpr double kSecondsPerDay = 86400.0;
constexpr TDateTime kOneSecond = 1.0 / kSecondsPerDay;

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Whole days are counted from the epoch; the fraction is rounded to the nearest millisecond.
TDateTime EncodeDateTime(const TDateTimeParts& parts);
TDateTimeParts DecodeDateTime(TDateTime value);

// The local wall clock. Injected everywhere so that tests can move time.
class TClock {
public:
    virtual ~TClock() = default;
    virtual TDateTime Now() const = 0;
};

}  // namespace vellomar
