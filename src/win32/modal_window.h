#pragma once
// What the program's small modal windows share: a centred top-level window of a given client
// size, child controls in the dialog font, the modal message loop, and flat buttons.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace vellomar::win32 {

// An owned GDI font, deleted when it goes.
struct TFontDeleter {
    void operator()(HFONT font) const noexcept { DeleteObject(font); }
};
using TFontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, TFontDeleter>;

// A font of `height` as LOGFONT takes it: negative for a character height in pixels.
TFontHandle MakeFont(const char* face, int height, bool bold, bool italic = false,
                     bool underline = false);
// The character height in pixels of a size in points on this screen, negative as LOGFONT
// wants it.
int PointsToFontHeight(int points);

// Registers a window class in the dialog face colour with the arrow cursor.
void RegisterDialogClass(HINSTANCE instance, const char* className, WNDPROC windowProc);

// A top-level window whose client area is width x height, centred on the screen; self
// arrives as the creation parameter.
HWND CreateCentredWindow(HINSTANCE instance, const char* className, const char* caption,
                         DWORD style, DWORD exStyle, int width, int height, HWND owner, void* self);

// A visible child control in `font`, or in the dialog font when none is given.
HWND CreateChild(HWND parent, const char* className, const char* text, DWORD style, int x, int y,
                 int width, int height, int id, DWORD exStyle = 0, HFONT font = nullptr);

std::string WindowTextOf(HWND wnd);

// Dispatches every message of the thread, the dialog keys of wnd included, until done()
// holds, so that the program's timers keep running. A WM_QUIT ends the loop early and is
// posted again for the main loop; the result is false then.
bool RunModalLoop(HWND wnd, const std::function<bool()>& done);

// Paints an owner-drawn button flat: a thin raised edge, sunken while pressed.
void DrawFlatButton(const DRAWITEMSTRUCT& item, COLORREF textColor);

// Keeps `self` in the window's user data from WM_NCCREATE on and gives it back.
template <class T>
T* WindowOwner(HWND wnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<T*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
}

}  // namespace vellomar::win32
