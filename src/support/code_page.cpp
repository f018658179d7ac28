#include "support/code_page.h"

#include <cstdint>

#include "support/utf8.h"

namespace vellomar {

TAnsiCodePage* AnsiCodePage = nullptr;

namespace {

// The characters of 0x80..0x9F; the rest of the code page is Latin-1, the byte's own number.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

}  // namespace

void TCodePage1252::ToUtf8(std::string_view text, std::string& out) const {
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        wide.push_back(b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : char16_t{b});
    }
    AssignUtf8FromUtf16(wide, out);
}

bool TCodePage1252::FromUtf8(std::string_view text, std::string& out) const {
    out.clear();
    for (char16_t c : Utf16FromUtf8(text)) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32 && found < 0; ++i)
            if (kHigh1252[i] == c)
                found = i;
        if (found < 0)
            return false;
        out.push_back(static_cast<char>(0x80 + found));
    }
    return true;
}

const TAnsiCodePage& Ansi() {
    static const TCodePage1252 fallback;
    if (AnsiCodePage != nullptr)
        return *AnsiCodePage;
    return fallback;
}

}  // namespace vellomar
