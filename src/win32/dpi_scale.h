#pragma once
// How every window of the program follows the screen's DPI. Layouts are written in 96-DPI
// pixels; a window shows them at its own DPI, in fonts made for that DPI, and lays itself out
// again when Windows moves it to a screen of another scale (WM_DPICHANGED).
#include <windows.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "support/dpi.h"

namespace vellomar::win32 {

// An owned GDI font, deleted when it goes.
struct TFontDeleter {
    void operator()(HFONT font) const noexcept { DeleteObject(font); }
};
using TFontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, TFontDeleter>;

// A font of `height` as LOGFONT takes it: negative for a character height in pixels.
TFontHandle MakeFont(const char* face, int height, bool bold, bool italic = false,
                     bool underline = false);

class TDpiScale {
public:
    explicit TDpiScale(int dpi = kDefaultDpi) : dpi_(dpi > 0 ? dpi : kDefaultDpi) {}
    // The window's DPI; where the system cannot tell it per window, the screen's.
    static TDpiScale Of(HWND wnd);

    int Dpi() const { return dpi_; }
    // A 96-DPI length at this DPI, and back.
    int operator()(int length96) const { return ScaleToDpi(length96, dpi_); }
    int Unscale(int length) const { return ScaleFromDpi(length, dpi_); }
    RECT Rect(const RECT& rect96) const;

    // The character height of a size in points, negative as LOGFONT wants it.
    int PointsToFontHeight(int points) const;
    // The system's message font, as the user set it, at this DPI.
    TFontHandle MessageFont() const;
    // A system metric at this DPI.
    int Metric(int index) const;
    // The outer size of a window whose client area is `client` at this DPI.
    SIZE WindowSize(SIZE client, DWORD style, DWORD exStyle) const;

private:
    int dpi_;
};

// The height of a line of `font` (the text's cell, without leading).
int LineHeight(HFONT font);
// The width of `text` in `font`.
int TextWidth(HFONT font, const char* text);

// The DPI-dependent part of one window: its scale, its fonts and the 96-DPI places of the
// children it created, all made again when the DPI changes.
class TDpiLayout {
public:
    using TFontMaker = std::function<TFontHandle(const TDpiScale&)>;
    static constexpr int kMessageFont = 0;

    // Takes the window's DPI and makes the message font and every font added so far.
    void Attach(HWND wnd);
    // Forgets the window, its children and its fonts (when the window goes).
    void Detach();
    const TDpiScale& Scale() const { return scale_; }
    int operator()(int length96) const { return scale_(length96); }

    // A font the window uses, made now and on every DPI change; its index for Font.
    int AddFont(TFontMaker make);
    HFONT Font(int index = kMessageFont) const;

    // A visible child control at a 96-DPI place, in one of the window's fonts.
    HWND Child(const char* className, const char* text, DWORD style, RECT place96, int id,
               DWORD exStyle = 0, int font = kMessageFont);
    // Moves a child to another 96-DPI place (for places that depend on the text).
    void Place(HWND child, RECT place96);
    // A child that the window places itself: it only gets the font, now and on DPI changes.
    void Adopt(HWND child, int font = kMessageFont);

    // WM_DPICHANGED: the window takes the suggested rectangle, the fonts are made for the new
    // DPI, and every child goes to its place again.
    void DpiChanged(WPARAM wParam, LPARAM lParam);

private:
    struct TChild {
        HWND Wnd;
        RECT Place96;
        int Font;
        bool Placed;
    };
    void MakeFonts();
    void Apply(const TChild& child, bool redraw) const;

    HWND wnd_ = nullptr;
    TDpiScale scale_;
    std::vector<TFontMaker> makers_;
    std::vector<TFontHandle> fonts_;
    std::vector<TChild> children_;
};

// A 96-DPI rectangle from its left, top, width and height.
constexpr RECT Place(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

}  // namespace vellomar::win32
