#include "support/utf8.h"

#include <cstdint>

namespace vellomar {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// The code point that starts at text[i], and how many bytes it takes; an invalid sequence
// (overlong, surrogate, beyond U+10FFFF, cut short) reads as U+FFFD over its longest valid
// prefix, or one byte, as the Unicode standard recommends.
char32_t DecodeUtf8(std::string_view text, size_t i, size_t& length) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    length = 1;
    if (b0 < 0x80)
        return b0;
    size_t need;
    char32_t c;
    uint8_t low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return kReplacement;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= text.size())
            return kReplacement;
        const auto b = static_cast<uint8_t>(text[i + k]);
        if (b < low || b > high)
            return kReplacement;
        low = 0x80;
        high = 0xBF;
        c = (c << 6) | (b & 0x3F);
        length = k + 1;
    }
    return c;
}

}  // namespace

void AssignUtf8FromUtf16(std::u16string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(c, out);
    }
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    AssignUtf8FromUtf16(text, out);
    return out;
}

void AssignUtf16FromUtf8(std::string_view text, std::u16string& out) {
    out.clear();
    size_t length = 0;
    for (size_t i = 0; i < text.size(); i += length)
        AppendUtf16(DecodeUtf8(text, i, length), out);
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    AssignUtf16FromUtf8(text, out);
    return out;
}

size_t Utf8Boundary(std::string_view text, size_t pos) {
    if (pos >= text.size())
        return text.size();
    while (pos > 0 && (static_cast<uint8_t>(text[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

void TruncateUtf8(std::string& text, size_t maxChars) {
    if (text.size() <= maxChars)
        return;  // never more characters than bytes
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars) {
            text.resize(i);
            return;
        }
    }
}

bool IsValidUtf8(std::string_view text) {
    size_t length = 0;
    for (size_t i = 0; i < text.size(); i += length)
        if (DecodeUtf8(text, i, length) == kReplacement &&
            text.substr(i, length) != kReplacementUtf8)
            return false;
    return true;
}

std::string ValidUtf8(std::string_view text) {
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    size_t length = 0;
    for (size_t i = 0; i < text.size(); i += length)
        AppendUtf8(DecodeUtf8(text, i, length), out);
    return out;
}

size_t UnsafeCharLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) {
        return at + i < text.size() ? static_cast<uint8_t>(text[at + i]) : 0;
    };
    const uint8_t lead = byte(0);
    if (lead < 0x20 || lead == 0x7F)
        return at < text.size() ? 1 : 0;
    if (lead == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F)
        return 2;  // C1
    if (lead == 0xD8 && byte(1) == 0x9C)
        return 2;  // U+061C
    if (lead != 0xE2)
        return 0;
    const uint8_t second = byte(1), third = byte(2);
    if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE)))
        return 3;  // U+200E, U+200F, U+2028-U+202E
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9)
        return 3;  // U+2066-U+2069
    return 0;
}

void BlankUnsafeChars(std::string& text) {
    size_t out = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t unsafe = UnsafeCharLength(text, i);
        if (unsafe > 0) {
            text[out++] = ' ';
            i += unsafe;
        } else {
            text[out++] = text[i++];
        }
    }
    text.resize(out);
}

}  // namespace vellomar
