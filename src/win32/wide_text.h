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

// The window calls of the user interface with the program's UTF-8 texts; the windows are
// wide ones, so what they show and what is typed into them keeps every character.
inline void SetWindowTextUtf8(HWND wnd, std::string_view text) {
    SetWindowTextW(wnd, WideFromUtf8(text).c_str());
}

inline std::string WindowTextUtf8(HWND wnd) {
    const int length = GetWindowTextLengthW(wnd);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(wnd, text.data(), length + 1);
    return Utf8FromWide(text.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

// CreateWindowEx with the class name and the text in UTF-8 (either may be null).
inline HWND CreateWindowUtf8(DWORD exStyle, const char* className, const char* text, DWORD style,
                             int x, int y, int width, int height, HWND parent, HMENU menu,
                             HINSTANCE instance, void* param) {
    const std::wstring wideClass = className ? WideFromUtf8(className) : std::wstring();
    const std::wstring wideText = text ? WideFromUtf8(text) : std::wstring();
    return CreateWindowExW(exStyle, className ? wideClass.c_str() : nullptr,
                           text ? wideText.c_str() : nullptr, style, x, y, width, height, parent,
                           menu, instance, param);
}

}  // namespace vellomar
