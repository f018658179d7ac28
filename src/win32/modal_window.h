#pragma once
// What the program's small modal windows share: a centred top-level window of a given client
// size, child controls, the modal message loop, and flat buttons.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "win32/dpi_scale.h"

namespace vellomar::win32 {

// Registers a window class in the dialog face colour with the arrow cursor.
void RegisterDialogClass(HINSTANCE instance, const char* className, WNDPROC windowProc);

// A hidden top-level window whose client area is width x height 96-DPI pixels at the window's
// DPI, centred on its screen's work area; self arrives as the creation parameter.
HWND CreateCentredWindow(HINSTANCE instance, const char* className, const char* caption,
                         DWORD style, DWORD exStyle, int width, int height, HWND owner, void* self);

std::string WindowTextOf(HWND wnd);

// Dispatches every message of the thread, the dialog keys of wnd included, until done()
// holds, so that the program's timers keep running. A WM_QUIT ends the loop early and is
// posted again for the main loop; the result is false then.
bool RunModalLoop(HWND wnd, const std::function<bool()>& done);

// Makes a window modal for its lifetime: the program's other shown top-level windows take no
// input until it goes, and are enabled again on every way out. Create it once the modal window
// shows, and let it go before that window is destroyed, so that the activation returns to them.
class TModalDisabler {
public:
    explicit TModalDisabler(HWND modal);
    ~TModalDisabler();
    TModalDisabler(const TModalDisabler&) = delete;
    TModalDisabler& operator=(const TModalDisabler&) = delete;

    // A window of the program that shows while a modal window is open (a list window from the
    // tray menu) waits as well.
    static void DisableWhileModal(HWND wnd);

private:
    static BOOL CALLBACK DisableWindow(HWND wnd, LPARAM self);
    void Disable(HWND wnd);

    HWND modal_;
    std::vector<HWND> disabled_;
};

// Paints an owner-drawn button flat: a thin raised edge, sunken while pressed.
void DrawFlatButton(const DRAWITEMSTRUCT& item, COLORREF textColor);

// Keeps `self` in the window's user data from WM_NCCREATE on and gives it back.
template <class T>
T* WindowOwner(HWND wnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

}  // namespace vellomar::win32
