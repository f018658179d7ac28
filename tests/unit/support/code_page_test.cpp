#include "support/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "support/utf8.h"

namespace vellomar {
namespace {

// Each row: bytes of code page 1252 and the UTF-8 they stand for.
TEST(CodePage1252, ReadsEveryByteAsItsCharacter) {
    struct Case {
        std::string ansi;
        std::string utf8;
    } cases[] = {
        {"", ""},
        {"plain ASCII\x01*", "plain ASCII\x01*"},
        {"caf\xe9", "café"},
        {"\x80 \x85 \x8a\x8c\x8e", "€ … ŠŒŽ"},
        {"\x91q\x92 \x93q\x94 \x96 \x97", "‘q’ “q” – —"},
        {"\x99\x9a\x9c\x9e\x9f", "™šœžŸ"},
        {"\xa0\xa9\xbf\xc0\xd6\xdf\xff", "\u00a0©¿ÀÖßÿ"},
        // Unassigned in the code page: the control character of the same number, as Windows.
        {"\x81\x8d\x8f\x90\x9d", "\u0081\u008d\u008f\u0090\u009d"},
    };
    const TCodePage1252 page;
    for (const auto& c : cases) {
        std::string out = "stale";
        page.ToUtf8(c.ansi, out);
        EXPECT_EQ(out, c.utf8) << c.ansi;
        std::string back = "stale";
        EXPECT_TRUE(page.FromUtf8(c.utf8, back)) << c.utf8;
        EXPECT_EQ(back, c.ansi);
    }
}

TEST(CodePage1252, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const TCodePage1252 page;
    std::string utf8;
    page.ToUtf8(all, utf8);
    EXPECT_TRUE(IsValidUtf8(utf8));
    std::string back;
    ASSERT_TRUE(page.FromUtf8(utf8, back));
    EXPECT_EQ(back, all);
}

TEST(CodePage1252, TextOutsideTheCodePageDoesNotFit) {
    const TCodePage1252 page;
    std::string out;
    for (std::string text : {"Новости", "新闻", "Łódź", "a\U0001F4EC", "\u200b", "\uFFFD"})
        EXPECT_FALSE(page.FromUtf8(text, out)) << text;
}

TEST(CodePage1252, IsTheCodePageUntilTheSystemInstallsItsOwn) {
    EXPECT_EQ(AnsiCodePage, nullptr);
    std::string out;
    Ansi().ToUtf8("\x80", out);
    EXPECT_EQ(out, "€");
}

}  // namespace
}  // namespace vellomar
