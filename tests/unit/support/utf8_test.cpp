#include "support/utf8.h"

#include <gtest/gtest.h>

#include "unsafe_chars.h"

namespace vellomar {
namespace {

// Each row: UTF-16 as Windows hands it out, and the UTF-8 the program keeps.
struct TWideCase {
    std::u16string wide;
    std::string utf8;
};

TEST(Utf8, FromUtf16) {
    const TWideCase cases[] = {
        {u"", ""},
        {u"Inbox - Google Chrome", "Inbox - Google Chrome"},
        {u"\u041f\u043e\u0447\u0442\u0430", "\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0"},  // Почта
        {u"\u65b0\u95fb", "\xE6\x96\xB0\xE9\x97\xBB"},                                    // 新闻
        {u"(3) Inbox \U0001F4EC", "(3) Inbox \xF0\x9F\x93\xAC"},                          // emoji
        {u"Microsoft\u200b Edge", "Microsoft\xE2\x80\x8B Edge"},
        // Unpaired surrogates: replaced in place, the rest kept.
        {std::u16string{u'a', char16_t(0xD83D), u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {std::u16string{u'a', char16_t(0xDC2C)}, "a\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xD83D)}, "\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDC2C), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8FromUtf16(c.wide), c.utf8);
        EXPECT_TRUE(IsValidUtf8(Utf8FromUtf16(c.wide)));
    }
}

TEST(Utf8, RoundTripOfValidText) {
    for (std::u16string text : {u"", u"abc", u"\u00e9t\u00e9", u"\u0639\u0631\u0628\u064a",
                                u"\U0001F600\U0001F4EC", u"\uffff\U0010FFFF"})
        EXPECT_EQ(Utf16FromUtf8(Utf8FromUtf16(text)), text);
}

// Each row: bytes that may come from a file or another program, and what they become.
struct TBytesCase {
    std::string bytes;
    bool valid;
    std::string repaired;
};

TEST(Utf8, ValidationAndRepair) {
    const std::string r(kReplacementUtf8);
    const TBytesCase cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"\xC3\xA9", true, "\xC3\xA9"},
        {"\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},  // U+FFFD itself is a character like any other
        {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        {"\xE9t\xE9", false, r + "t" + r},   // code page 1252 "été"
        {"\xC0\xAF", false, r + r},          // overlong
        {"\xED\xA0\x80", false, r + r + r},  // an encoded surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},
        {"a\xE6\x96", false, "a" + r},  // cut short at the end
        {"\xE6\x96x", false, r + "x"},
        {"\xFF", false, r},
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(ValidUtf8(c.bytes), c.repaired) << c.bytes;
        EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.bytes)));
        EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(c.bytes)), c.repaired);
    }
}

TEST(Utf8, AssignReusesTheString) {
    std::string out;
    out.reserve(64);
    const char* storage = out.data();
    AssignUtf8FromUtf16(u"\u041f\u043e\u0447\u0442\u0430 - Google Chrome", out);
    EXPECT_EQ(out.data(), storage);
    AssignUtf8FromUtf16(u"x", out);
    EXPECT_EQ(out, "x");
}

}  // namespace
}  // namespace vellomar

namespace vellomar {
namespace {

TEST(Utf8, CutsFallBetweenWholeCharacters) {
    struct Case {
        std::string text;
        size_t maxChars;
        std::string kept;
    } cases[] = {
        {"", 3, ""},           {"abc", 3, "abc"},       {"abcd", 3, "abc"},
        {"Новости", 3, "Нов"}, {"新闻网站", 2, "新闻"}, {"a\U0001F4EC\U0001F4ED", 2, "a\U0001F4EC"},
        {"\U0001F4EC", 0, ""}, {"éé", 5, "éé"},  // fewer characters than bytes: kept whole
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        TruncateUtf8(text, c.maxChars);
        EXPECT_EQ(text, c.kept) << c.text << " " << c.maxChars;
    }
    const std::string mixed = "aЖ新\U0001F4EC";  // characters of 1, 2, 3 and 4 bytes
    const size_t boundaries[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (size_t pos = 0; pos < std::size(boundaries); ++pos)
        EXPECT_EQ(Utf8Boundary(mixed, pos), boundaries[pos]) << pos;
}

TEST(Utf8, UnsafeCharactersBecomeOneBlankEach) {
    for (const test::TCharCase& c : test::UnsafeCharCases()) {
        SCOPED_TRACE(c.name);
        std::string text = "a" + c.utf8 + "b";
        EXPECT_EQ(UnsafeCharLength(text, 1), c.blanked ? c.utf8.size() : 0);
        BlankUnsafeChars(text);
        EXPECT_EQ(text, test::Cleaned(c));
    }
    // A sequence cut short at the end, or a stray continuation byte, is left as it is.
    for (const std::string cut : {"\xE2\x80", "\xC2", "\x80\xAE"}) {
        std::string text = cut;
        BlankUnsafeChars(text);
        EXPECT_EQ(text, cut);
    }
}

}  // namespace
}  // namespace vellomar
