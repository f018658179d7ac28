#include "win32/modal_window.h"
#include "win32/wide_text.h"

#include <algorithm>

namespace vellomar::win32 {

namespace {

// The modal windows open now, the innermost last.
std::vector<TModalDisabler*>& OpenModals() {
    static std::vector<TModalDisabler*> open;
    return open;
}

}  // namespace

TModalDisabler::TModalDisabler(HWND modal) : modal_(modal) {
    EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(this));
    OpenModals().push_back(this);
}

TModalDisabler::~TModalDisabler() {
    auto& open = OpenModals();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it) {
        if (IsWindow(*it))
            EnableWindow(*it, TRUE);
    }
}

BOOL CALLBACK TModalDisabler::DisableWindow(HWND wnd, LPARAM self) {
    // The hidden main window stays as it is: the tray menu is usable while a dialog is open.
    if (IsWindowVisible(wnd))
        reinterpret_cast<TModalDisabler*>(self)->Disable(wnd);
    return TRUE;
}

void TModalDisabler::Disable(HWND wnd) {
    if (wnd == modal_ || !IsWindowEnabled(wnd))
        return;
    EnableWindow(wnd, FALSE);
    disabled_.push_back(wnd);
}

void TModalDisabler::DisableWhileModal(HWND wnd) {
    if (!OpenModals().empty())
        OpenModals().back()->Disable(wnd);
}

void RegisterDialogClass(HINSTANCE instance, const char* className, WNDPROC windowProc) {
    const std::wstring name = WideFromUtf8(className);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name.c_str();
    RegisterClassExW(&wc);
}

HWND CreateCentredWindow(HINSTANCE instance, const char* className, const char* caption,
                         DWORD style, DWORD exStyle, int width, int height, HWND owner,
                         void* self) {
    HWND wnd = CreateWindowUtf8(exStyle, className, caption, style & ~WS_VISIBLE, 0, 0, 0, 0, owner,
                                nullptr, instance, self);
    if (!wnd)
        return nullptr;
    // The window's DPI is known once it exists: on a screen of its own scale.
    const TDpiScale scale = TDpiScale::Of(wnd);
    const SIZE size = scale.WindowSize({scale(width), scale(height)}, style, exStyle);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTOPRIMARY), &monitor))
        area = monitor.rcWork;
    const int x = area.left + (area.right - area.left - size.cx) / 2;
    const int y = area.top + (area.bottom - area.top - size.cy) / 2;
    SetWindowPos(wnd, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    return wnd;
}

std::string WindowTextOf(HWND wnd) {
    return WindowTextUtf8(wnd);
}

bool RunModalLoop(HWND wnd, const std::function<bool()>& done) {
    MSG msg;
    while (!done()) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (IsDialogMessageW(wnd, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

void DrawFlatButton(const DRAWITEMSTRUCT& item, COLORREF textColor) {
    RECT r = item.rcItem;
    HDC dc = item.hDC;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);

    const std::wstring text = WideFromUtf8(WindowTextOf(item.hwndItem));
    RECT textRect = r;
    if (pressed)
        OffsetRect(&textRect, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, (item.itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : textColor);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (item.itemState & ODS_FOCUS) {
        InflateRect(&r, -3, -3);
        DrawFocusRect(dc, &r);
    }
}

}  // namespace vellomar::win32
