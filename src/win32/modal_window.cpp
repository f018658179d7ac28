#include "win32/modal_window.h"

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

TFontHandle MakeFont(const char* face, int height, bool bold, bool italic, bool underline) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
    return TFontHandle(CreateFontIndirectA(&lf));
}

int PointsToFontHeight(int points) {
    HDC dc = GetDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc)
        ReleaseDC(nullptr, dc);
    return -MulDiv(points, dpi, 72);
}

void RegisterDialogClass(HINSTANCE instance, const char* className, WNDPROC windowProc) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    RegisterClassExA(&wc);
}

HWND CreateCentredWindow(HINSTANCE instance, const char* className, const char* caption,
                         DWORD style, DWORD exStyle, int width, int height, HWND owner,
                         void* self) {
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    return CreateWindowExA(exStyle, className, caption, style, x, y, w, h, owner, nullptr, instance,
                           self);
}

HWND CreateChild(HWND parent, const char* className, const char* text, DWORD style, int x, int y,
                 int width, int height, int id, DWORD exStyle, HFONT font) {
    HWND wnd = CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width,
                               height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               nullptr, nullptr);
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageA(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return wnd;
}

std::string WindowTextOf(HWND wnd) {
    int length = GetWindowTextLengthA(wnd);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(wnd, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

bool RunModalLoop(HWND wnd, const std::function<bool()>& done) {
    MSG msg;
    while (!done()) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (IsDialogMessageA(wnd, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

void DrawFlatButton(const DRAWITEMSTRUCT& item, COLORREF textColor) {
    RECT r = item.rcItem;
    HDC dc = item.hDC;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);

    std::string text = WindowTextOf(item.hwndItem);
    RECT textRect = r;
    if (pressed)
        OffsetRect(&textRect, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, (item.itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : textColor);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (item.itemState & ODS_FOCUS) {
        InflateRect(&r, -3, -3);
        DrawFocusRect(dc, &r);
    }
}

}  // namespace vellomar::win32
