#include "win32/win_descr_dialog.h"

#include <stdexcept>
#include <string>

namespace vellomar::win32 {

namespace {

const char kClassName[] = "VellomarWinDescr";
constexpr int kClientWidth = 427;
constexpr int kClientHeight = 103;

std::string WindowTextOf(HWND wnd) {
    int length = GetWindowTextLengthA(wnd);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(wnd, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
           int id, DWORD exStyle = 0) {
    HWND wnd =
        CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageA(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return wnd;
}

}  // namespace

TWin32FormWinDescr::TWin32FormWinDescr(HINSTANCE instance) : instance_(instance) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    RegisterClassExA(&wc);
}

void TWin32FormWinDescr::Create() {
    const DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW;
    RECT r{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    wnd_ = CreateWindowExA(exStyle, kClassName, "Browser Window Description", style, x, y, w, h,
                           nullptr, nullptr, instance_, this);
    Child(wnd_, "STATIC", "", SS_SUNKEN, 2, 2, 423, 59, -1);
    Child(wnd_, "STATIC", "Title", 0, 10, 14, 28, 16, -1);
    Child(wnd_, "STATIC", "URL", 0, 10, 38, 28, 16, -1);
    editCaption_ = Child(wnd_, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, 42, 10, 377, 21, 100,
                         WS_EX_CLIENTEDGE);
    editURL_ = Child(wnd_, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, 42, 34, 377, 21, 101,
                     WS_EX_CLIENTEDGE);
    Child(wnd_, "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 140, 68, 75, 25, IDOK);
    Child(wnd_, "BUTTON", "Cancel", WS_TABSTOP, 236, 68, 75, 25, IDCANCEL);
}

void TWin32FormWinDescr::Finish(TModalResult result) {
    if (result == TModalResult::OK) {
        // Taken as typed: blanks and empty texts included.
        EditCaption.Text = WindowTextOf(editCaption_);
        EditURL.Text = WindowTextOf(editURL_);
    }
    result_ = result;
}

TModalResult TWin32FormWinDescr::ShowModal() {
    if (wnd_)
        throw std::runtime_error("Cannot make a visible window modal");
    Create();
    SetWindowTextA(editCaption_, EditCaption.Text.c_str());
    SetWindowTextA(editURL_, EditURL.Text.c_str());
    result_ = TModalResult::None;
    ShowWindow(wnd_, SW_SHOW);
    SetForegroundWindow(wnd_);
    SetFocus(editCaption_);

    // The program's own windows wait; the monitor's timer goes on through this loop.
    MSG msg;
    while (result_ == TModalResult::None) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            result_ = TModalResult::Cancel;
            break;
        }
        if (IsDialogMessageA(wnd_, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DestroyWindow(wnd_);
    wnd_ = nullptr;
    return result_;
}

LRESULT CALLBACK TWin32FormWinDescr::WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TWin32FormWinDescr*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (self) {
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wParam) == IDOK) {
                    self->Finish(TModalResult::OK);
                    return 0;
                }
                if (LOWORD(wParam) == IDCANCEL) {
                    self->Finish(TModalResult::Cancel);
                    return 0;
                }
                break;
            case WM_CLOSE:
                self->Finish(TModalResult::Cancel);
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcA(wnd, message, wParam, lParam);
}

}  // namespace vellomar::win32
