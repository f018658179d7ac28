#include "win32/tray_win32.h"

#include <cstring>

#include "win32/res/resource.h"

namespace vellomar::win32 {

namespace {

constexpr UINT kTrayIconId = 1;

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
    if (shown_)
        Shell_NotifyIconA(NIM_DELETE, &data_);
}

void TWin32TrayIcon::SetPicture(int index) {
    if (index < 0 || index > kPictureLearnedHold)
        return;
    // Shared icons from our own resources live as long as the program; nothing to free.
    data_.hIcon = static_cast<HICON>(
        LoadImageA(instance_, MAKEINTRESOURCEA(IDI_TRAY_WATCHING + index), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (data_.hIcon)
        data_.uFlags |= NIF_ICON;
    Update();
}

void TWin32TrayIcon::SetActive(bool active) {
    active_ = active;
    Update();
}

void TWin32TrayIcon::SetHint(const std::string& hint) {
    size_t n = std::min(hint.size(), sizeof(data_.szTip) - 1);
    std::memcpy(data_.szTip, hint.data(), n);
    data_.szTip[n] = '\0';
    Update();
}

void TWin32TrayIcon::Update() {
    bool wanted = active_ && data_.hIcon != nullptr;
    if (wanted && !shown_) {
        shown_ = Shell_NotifyIconA(NIM_ADD, &data_) != FALSE;
    } else if (wanted) {
        Shell_NotifyIconA(NIM_MODIFY, &data_);
    } else if (shown_) {
        Shell_NotifyIconA(NIM_DELETE, &data_);
        shown_ = false;
    }
}

void TWin32TrayIcon::Readd() {
    shown_ = false;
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
