#include "support/date_time.h"

#include <cmath>

namespace vellomar {

namespace {

// Days between 1899-12-30 and 1970-01-01.
constexpr int64_t kDaysTo1970 = 25569;

// Howard Hinnant's civil calendar conversions, on days since 1970-01-01.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

}  // namespace

TDateTime EncodeDateTime(const TDateTimeParts& p) {
    double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) + kDaysTo1970);
    double ms = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second) * 1000.0 + p.Millisecond;
    return days + ms / (kSecondsPerDay * 1000.0);
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    TDateTimeParts p;
    // Out-of-range values (NaN, infinities, far beyond any calendar) decode as the epoch.
    if (!std::isfinite(value) || std::fabs(value) > 1.0e9)
        return p;
    // Round to whole milliseconds first, so that 0.99999 of a day does not show as 24:00.
    int64_t totalMs = static_cast<int64_t>(std::llround(value * kSecondsPerDay * 1000.0));
    int64_t msPerDay = 86400000;
    int64_t days = totalMs / msPerDay;
    int64_t rest = totalMs % msPerDay;
    if (rest < 0) {
        rest += msPerDay;
        --days;
    }
    CivilFromDays(days - kDaysTo1970, p.Year, p.Month, p.Day);
    p.Millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    p.Second = static_cast<int>(rest % 60);
    rest /= 60;
    p.Minute = static_cast<int>(rest % 60);
    p.Hour = static_cast<int>(rest / 60);
    return p;
}

}  // namespace vellomar
