/*
 * Checks the conversion between day-count date-times and 32-bit Unix seconds in both directions,
 * then the calendar encoding beside it. The first two tests pin single values, rounding and the
 * 32-bit limit; the third bounds the error of a round trip and reads a fake clock; the last splits
 * date-times into parts and back.
 */
#include "support/unix_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/fake_clock.h"

namespace vellomar {
namespace {

TEST(UnixTime, Conversions) {
    EXPECT_EQ(UnixTimeFromDateTime(25568.0), 0);
    EXPECT_EQ(DateTimeFromUnixTime(0), 25568.0);
    EXPECT_EQ(DateTimeFromUnixTime(86400), 25569.0);
    // A negative count reads back as 0.0, although dates before day 25568 do give negative counts,
    // so the two functions undo each other only from 0 up.
    EXPECT_EQ(DateTimeFromUnixTime(-1), 0.0);
    EXPECT_EQ(UnixTimeFromDateTime(25568.0 + 1.5 / 86400), 2);  // a tie goes to the even side
    EXPECT_EQ(UnixTimeFromDateTime(25568.0 + 2.5 / 86400), 2);
    EXPECT_EQ(UnixTimeFromDateTime(25567.0), -86400);
}

TEST(UnixTime, LastCountAndWrapAround) {
    TDateTime last = EncodeDateTime({2038, 1, 18, 3, 14, 7, 0});
    EXPECT_EQ(UnixTimeFromDateTime(last), 2147483647);
    // One second more is 2147483648, which wraps to the lowest int32_t.
    int32_t wrapped = UnixTimeFromDateTime(last + 1.0 / 86400);
    EXPECT_EQ(wrapped, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(DateTimeFromUnixTime(wrapped), 0.0);
    // Nonsense date-times give a count, never a crash.
    EXPECT_EQ(UnixTimeFromDateTime(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(UnixTimeFromDateTime(std::numeric_limits<double>::infinity()), 0);
    (void)UnixTimeFromDateTime(1e300);
}

TEST(UnixTime, RoundTripToTheNearestSecond) {
    for (TDateTime d : {25568.0, 36526.25, 46371.123456789, 49000.999994}) {
        TDateTime back = DateTimeFromUnixTime(UnixTimeFromDateTime(d));
        // The difference is in days; times 86400 it is in seconds. Rounding may cost half a
        // second, and 1e-6 covers the error of the double.
        EXPECT_LE(std::fabs(back - d) * 86400, 0.5 + 1e-6) << d;
    }
    sim::TFakeClock clock(25569.0);
    EXPECT_EQ(UnixTimeNow(clock), 86400);
}

TEST(DateTime, EncodeAndDecode) {
    TDateTimeParts p = DecodeDateTime(EncodeDateTime({2026, 12, 15, 23, 59, 59, 999}));
    EXPECT_EQ(p.Year, 2026);
    EXPECT_EQ(p.Month, 12);
    EXPECT_EQ(p.Day, 15);
    EXPECT_EQ(p.Hour, 23);
    EXPECT_EQ(p.Minute, 59);
    EXPECT_EQ(p.Second, 59);
    EXPECT_EQ(p.Millisecond, 999);
    EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_EQ(EncodeDateTime({1970, 1, 1, 0, 0, 0, 0}), 25569.0);
    TDateTimeParts leap = DecodeDateTime(EncodeDateTime({2024, 2, 29, 12, 0, 0, 0}));
    EXPECT_EQ(leap.Month * 100 + leap.Day, 229);
    TDateTimeParts junk = DecodeDateTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(junk.Year, 1899);
}

}  // namespace
}  // namespace vellomar
