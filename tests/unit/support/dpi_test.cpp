#include "support/dpi.h"

#include <gtest/gtest.h>

namespace vellomar {
namespace {

TEST(Dpi, LengthsScaleAndComeBackAsWindowsRounds) {
    struct Case {
        int32_t length96;
        int dpi;
        int32_t scaled;
    } cases[] = {
        {451, 96, 451}, {451, 120, 564}, {451, 144, 677}, {451, 192, 902},
        {13, 120, 16},  {13, 144, 20},   {3, 120, 4},     {5, 144, 8},
        {-3, 120, -4},  {0, 192, 0},     {180, 0, 180},   {180, -5, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length96 << " at " << c.dpi);
        EXPECT_EQ(ScaleToDpi(c.length96, c.dpi), c.scaled);
        // Back again lands on the 96-DPI figure; stored widths keep their meaning.
        EXPECT_EQ(ScaleFromDpi(c.scaled, c.dpi), c.length96);
    }
    EXPECT_EQ(ScaleFromDpi(361, 192), 181);  // halves round away from zero
    EXPECT_EQ(ScaleToDpi(INT32_MAX, 192), INT32_MAX);
    EXPECT_EQ(ScaleToDpi(INT32_MIN, 192), INT32_MIN);
}

}  // namespace
}  // namespace vellomar
