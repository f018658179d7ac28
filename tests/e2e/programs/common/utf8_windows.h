// What the test programs that find windows by their captions share: their arguments in UTF-8,
// and the lookup of a window by class and caption in any language.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace vellomar::e2e {

// The arguments in UTF-8, whatever code page the command line came in: this program's A
// functions take UTF-8 (its manifest), so that a caption in any language finds its window.
inline std::vector<std::string> Utf8Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 0 ? static_cast<size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        arg.resize(arg.size() - 1);
        args.push_back(arg);
    }
    LocalFree(wide);
    return args;
}

// The window of class CLASS or CLASS|CAPTION under parent (null: the top level), looked up
// through the wide function: the A one reads the caption in the locale's code page.
inline HWND FindByName(HWND parent, const std::string& target) {
    auto wide = [](const std::string& text) {
        std::wstring out(text.size() + 1, L'\0');
        const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          out.data(), static_cast<int>(out.size()));
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    };
    const size_t bar = target.find('|');
    const std::wstring cls = wide(target.substr(0, bar));
    if (bar == std::string::npos)
        return FindWindowExW(parent, nullptr, cls.c_str(), nullptr);
    return FindWindowExW(parent, nullptr, cls.c_str(), wide(target.substr(bar + 1)).c_str());
}

}  // namespace vellomar::e2e
