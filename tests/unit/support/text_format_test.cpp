#include "support/text_format.h"

#include <gtest/gtest.h>

namespace vellomar {
namespace {

TEST(Format, Conversions) {
    EXPECT_EQ(Format("Wnd[%x] Title[%s] N=%d", {uint32_t{0x1A2B}, "a%sb", -12}),
              "Wnd[1A2B] Title[a%sb] N=-12");
    EXPECT_EQ(Format("%x", {uint32_t{0xFFFFFFFF}}), "FFFFFFFF");
    EXPECT_EQ(Format("%x", {0}), "0");
    EXPECT_EQ(Format("%8.8x!%s", {uint32_t{0x1F}, "IEXPLORE.EXE"}), "0000001F!IEXPLORE.EXE");
    EXPECT_EQ(Format("%d%%", {INT32_MIN}), "-2147483648%");
    EXPECT_EQ(Format("[%5d][%.3s][%4s]", {42, "abcdef", "x"}), "[   42][abc][   x]");
    EXPECT_EQ(Format("%s", {std::string("a\0b", 3)}), std::string("a\0b", 3));
    EXPECT_EQ(HexText(0xABC), "ABC");
}

TEST(Format, APatternThatDoesNotFitItsArgumentsIsAProgramError) {
    EXPECT_THROW(Format("%d", {}), std::logic_error);
    EXPECT_THROW(Format("%d", {"text"}), std::logic_error);
    EXPECT_THROW(Format("%s", {1}), std::logic_error);
    EXPECT_THROW(Format("x", {1}), std::logic_error);
    EXPECT_THROW(Format("%q", {1}), std::logic_error);
    EXPECT_THROW(Format("%", {1}), std::logic_error);
}

}  // namespace
}  // namespace vellomar
