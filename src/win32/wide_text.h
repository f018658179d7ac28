#pragma once
// The boundary between Windows' UTF-16 and the program's UTF-8 texts: every "W" call converts
// here, so the portable code never sees a wide string.
#include <windows.h>

#include <string>
#include <string_view>

#include "support/utf8.h"

namespace vellomar {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

inline std::u16string_view Utf16View(const wchar_t* text, size_t length) {
    return {reinterpret_cast<const char16_t*>(text), length};
}

inline std::string Utf8FromWide(const wchar_t* text, size_t length) {
    return Utf8FromUtf16(Utf16View(text, length));
}
inline std::string Utf8FromWide(const std::wstring& text) {
    return Utf8FromWide(text.data(), text.size());
}
inline void AssignUtf8FromWide(const wchar_t* text, size_t length, std::string& out) {
    AssignUtf8FromUtf16(Utf16View(text, length), out);
}

inline std::wstring WideFromUtf8(std::string_view text) {
    const std::u16string wide = Utf16FromUtf8(text);
    return {reinterpret_cast<const wchar_t*>(wide.data()), wide.size()};
}

}  // namespace vellomar
