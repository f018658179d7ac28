#include "win32/system_win32.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace vellomar::win32 {

TDateTime TWin32Clock::Now() const {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return EncodeDateTime(
        {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds});
}

bool TWin32Shell::OpenDocument(const std::string& target) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWDEFAULT;
    return ShellExecuteExA(&info) != FALSE;
}

std::string ModuleFileName() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

char LocaleSeparator(LCTYPE type, char fallback) {
    char text[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, sizeof(text)) > 1)
        return text[0];
    return fallback;
}

}  // namespace

char LocaleDateSeparator() {
    return LocaleSeparator(LOCALE_SDATE, '/');
}
char LocaleTimeSeparator() {
    return LocaleSeparator(LOCALE_STIME, ':');
}

}  // namespace vellomar::win32
