#include "win32/system_win32.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "win32/wide_text.h"

namespace vellomar::win32 {

TDateTime TWin32Clock::Now() const {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return EncodeDateTime(
        {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds});
}

bool TWin32Shell::OpenDocument(const std::string& target) {
    const std::wstring file = WideFromUtf8(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWDEFAULT;
    return ShellExecuteExW(&info) != FALSE;
}

std::string ModuleFileName() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return Utf8FromWide(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

std::string RoamingAppDataFolder() {
    wchar_t* path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)))
        folder = Utf8FromWide(path, wcslen(path));
    CoTaskMemFree(path);
    return folder;
}

namespace {

char LocaleSeparator(LCTYPE type, char fallback) {
    // The log's time and date carry one byte for each: a separator outside ASCII keeps ours.
    wchar_t text[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 8) > 1 && text[0] > 0 && text[0] < 0x80)
        return static_cast<char>(text[0]);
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
