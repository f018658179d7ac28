#include "win32/tray_win32.h"

#include <cstring>
#include <iterator>
#include <string>

#include "support/text_format.h"
#include "win32/messages.h"
#include "win32/res/resource.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

constexpr UINT kTrayIconId = 1;
constexpr size_t kBalloonLineChars = 60;

// Looked up at run time: the program also runs on systems older than these functions.
template <typename Function>
Function SystemFunction(const char* module, const char* name) {
    HMODULE handle = GetModuleHandleA(module);
    return handle
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)))
               : nullptr;
}

// The notification area's icon size: the small-icon size for the DPI of the monitor the
// (hidden) owner sits on, where the system knows per-monitor DPI; else the system's.
int SmallIconSize(HWND owner) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
    static const auto getDpiForWindow =
        SystemFunction<GetDpiForWindowFn>("user32.dll", "GetDpiForWindow");
    static const auto getSystemMetricsForDpi =
        SystemFunction<GetSystemMetricsForDpiFn>("user32.dll", "GetSystemMetricsForDpi");
    if (getDpiForWindow && getSystemMetricsForDpi) {
        UINT dpi = getDpiForWindow(owner);
        if (dpi != 0)
            return getSystemMetricsForDpi(SM_CXSMICON, dpi);
    }
    return GetSystemMetrics(SM_CXSMICON);
}

// An icon of our own resources at exactly size pixels, picked by the system from the sizes
// the resource holds (16, 20, 24 and 32: one of them fits every scale up to 200 %).
HICON LoadPicture(HINSTANCE instance, int id, int size) {
    return static_cast<HICON>(
        LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

// text cut to fit room UTF-16 units with its terminating zero, between whole characters (it
// may hold letters of any script); with ellipsis, a cut text ends in one.
std::wstring FittedWide(const std::string& text, size_t room, bool ellipsis) {
    std::wstring wide = WideFromUtf8(text);
    if (wide.size() < room)
        return wide;
    const size_t keep = room - (ellipsis ? 2 : 1);
    std::string fitted(text);
    for (size_t chars = wide.size(); wide.size() > keep && chars > 0;) {
        TruncateUtf8(fitted, --chars);
        wide = WideFromUtf8(fitted);
    }
    return ellipsis ? wide + L"\u2026" : wide;
}

}  // namespace

TWin32TrayIcon::TWin32TrayIcon(HINSTANCE instance, HWND owner, UINT callbackMessage)
    : instance_(instance) {
    data_.cbSize = sizeof(data_);
    data_.hWnd = owner;
    data_.uID = kTrayIconId;
    data_.uFlags = NIF_MESSAGE | NIF_TIP;
    data_.uCallbackMessage = callbackMessage;
}

TWin32TrayIcon::~TWin32TrayIcon() {
    if (retrying_)
        KillTimer(data_.hWnd, kTrayRetryTimer);
    if (shown_)
        Shell_NotifyIconW(NIM_DELETE, &data_);
    FreePictures();
}

void TWin32TrayIcon::FreePictures() {
    for (HICON& icon : pictures_) {
        if (icon)
            DestroyIcon(icon);
        icon = nullptr;
    }
    pictureSize_ = 0;
}

void TWin32TrayIcon::LoadPictures() {
    int size = SmallIconSize(data_.hWnd);
    if (size == pictureSize_ && pictures_[0])
        return;
    // The shell keeps a copy of what it shows, so the old icons can go once replaced.
    std::array<HICON, 4> old = pictures_;
    for (size_t i = 0; i < pictures_.size(); ++i)
        pictures_[i] = LoadPicture(instance_, IDI_TRAY_WATCHING + static_cast<int>(i), size);
    pictureSize_ = size;
    if (picture_ >= 0)
        data_.hIcon = pictures_[picture_];
    if (shown_ && data_.hIcon)
        Shell_NotifyIconW(NIM_MODIFY, &data_);
    for (HICON icon : old) {
        if (icon)
            DestroyIcon(icon);
    }
}

void TWin32TrayIcon::SetPicture(int index) {
    if (index < 0 || index > kPictureLearnedHold)
        return;
    picture_ = index;
    LoadPictures();
    data_.hIcon = pictures_[index];
    if (data_.hIcon)
        data_.uFlags |= NIF_ICON;
    Update();
}

void TWin32TrayIcon::SetActive(bool active) {
    active_ = active;
    Update();
}

void TWin32TrayIcon::SetHint(const std::string& hint) {
    const std::wstring wide = FittedWide(hint, std::size(data_.szTip), false);
    std::memcpy(data_.szTip, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    Update();
}

void TWin32TrayIcon::ShowNotice(const std::string& text) {
    QueueNotice(text, false);
}

void TWin32TrayIcon::ShowUndoNotice(const std::string& text) {
    QueueNotice(text, true);
}

void TWin32TrayIcon::QueueNotice(const std::string& text, bool undoes) {
    // Lines of a balloon's width: Windows wraps its balloons, Wine's notification area does not.
    std::wstring wide =
        FittedWide(WrapLines(text, kBalloonLineChars), std::size(data_.szInfo), true);
    if (wide.empty())
        wide = L" ";  // an empty text would take a balloon away
    notices_.push_back({std::move(wide), undoes});
    ShowPendingNotices();
}

void TWin32TrayIcon::ShowPendingNotices() {
    // In the order they came; the system shows them one after another.
    while (shown_ && !notices_.empty()) {
        // Sent once: the icon's own data never holds NIF_INFO, or each change of picture
        // would show the balloon again.
        NOTIFYICONDATAW info = data_;
        info.uFlags = NIF_INFO;
        // What was learned is news, not trouble.
        info.dwInfoFlags = notices_.front().Undoes ? NIIF_INFO : NIIF_WARNING;
        const std::wstring& text = notices_.front().Text;
        std::memcpy(info.szInfo, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        std::memcpy(info.szInfoTitle, L"Vellomar", sizeof(L"Vellomar"));
        if (!Shell_NotifyIconW(NIM_MODIFY, &info))
            return;  // tried again with the next change of the icon
        lastUndoes_ = notices_.front().Undoes;
        notices_.pop_front();
    }
}

void TWin32TrayIcon::Update() {
    bool wanted = active_ && data_.hIcon != nullptr;
    if (wanted && !shown_) {
        // A notification area that still knows the icon (a "TaskbarCreated" from a shell that
        // kept it) refuses a second add; it takes the current picture as a change instead.
        shown_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE ||
                 Shell_NotifyIconW(NIM_MODIFY, &data_) != FALSE;
    } else if (wanted) {
        Shell_NotifyIconW(NIM_MODIFY, &data_);
    } else if (shown_) {
        Shell_NotifyIconW(NIM_DELETE, &data_);
        shown_ = false;
    }
    ShowPendingNotices();
    // An add fails while there is no notification area yet (a program started at sign-in can
    // come before Explorer has made it) or while the shell is too busy to answer; "TaskbarCreated"
    // covers only the first, so the add is tried again until it is taken.
    const bool retry = wanted && !shown_;
    if (retry && !retrying_)
        retrying_ = SetTimer(data_.hWnd, kTrayRetryTimer, kTrayRetryPeriodMs, nullptr) != 0;
    else if (!retry && retrying_)
        retrying_ = KillTimer(data_.hWnd, kTrayRetryTimer) == FALSE;
}

void TWin32TrayIcon::Retry() {
    if (!shown_)
        Update();
}

void TWin32TrayIcon::Readd() {
    shown_ = false;
    // A new taskbar may come with a new scale.
    if (picture_ >= 0)
        LoadPictures();
    Update();
}

void TWin32Mutex::Create(const std::string& name) {
    Close();
    handle_ = CreateMutexA(nullptr, FALSE, name.c_str());
}

void TWin32Mutex::Close() {
    if (handle_)
        CloseHandle(handle_);
    handle_ = nullptr;
}

}  // namespace vellomar::win32
