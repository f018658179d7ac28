#include "win32/speed_button.h"

#include <windowsx.h>

#include "win32/dpi_scale.h"

namespace vellomar::win32 {

namespace {

// The glyphs' box, in 96-DPI pixels.
constexpr int kGlyphSize = 12;

enum : LONG_PTR { kButtonHot = 1, kButtonDown = 2 };

LONG_PTR ButtonState(HWND wnd) {
    return GetWindowLongPtrW(wnd, GWLP_USERDATA);
}

void SetButtonState(HWND wnd, LONG_PTR state) {
    if (state == ButtonState(wnd))
        return;
    SetWindowLongPtrW(wnd, GWLP_USERDATA, state);
    InvalidateRect(wnd, nullptr, TRUE);
}

void FillBox(HDC dc, int left, int top, int width, int height) {
    RECT r{left, top, left + width, top + height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// One button's glyph in a 12 x 12 box at (x, y): in its own colours, or all in mono (the two
// layers of a disabled button's etching) unless mono is CLR_INVALID.
void DrawGlyph(HDC dc, int id, int x, int y, COLORREF mono) {
    auto colour = [mono](COLORREF own) { return mono == CLR_INVALID ? own : mono; };
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
    switch (id) {
        case kSpeedGlyphAdd:  // a plus
            SetDCBrushColor(dc, colour(RGB(0, 128, 0)));
            FillBox(dc, x + 5, y + 1, 2, 10);
            FillBox(dc, x + 1, y + 5, 10, 2);
            break;
        case kSpeedGlyphEdit: {  // a pencil, writing towards the lower left
            const POINT body[] = {{x + 3, y + 7}, {x + 8, y + 2}, {x + 10, y + 4}, {x + 5, y + 9}};
            const POINT tip[] = {{x + 3, y + 7}, {x + 5, y + 9}, {x + 1, y + 11}};
            SetDCPenColor(dc, colour(RGB(0, 0, 0)));
            SetDCBrushColor(dc, colour(RGB(240, 200, 60)));
            Polygon(dc, body, 4);
            SetDCBrushColor(dc, colour(RGB(64, 64, 64)));
            Polygon(dc, tip, 3);
            break;
        }
        case kSpeedGlyphDelete:  // a cross
            SetDCBrushColor(dc, colour(RGB(192, 0, 0)));
            for (int i = 0; i < 9; ++i) {
                FillBox(dc, x + 1 + i, y + 1 + i, 2, 2);
                FillBox(dc, x + 1 + i, y + 9 - i, 2, 2);
            }
            break;
        default:
            break;
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void PaintSpeedButton(HWND wnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT r;
    GetClientRect(wnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const bool enabled = IsWindowEnabled(wnd) != FALSE;
    const LONG_PTR state = ButtonState(wnd);
    const bool down = enabled && (state & kButtonDown) != 0;
    if (enabled && (state & (kButtonHot | kButtonDown)) != 0)
        DrawEdge(dc, &r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    // The glyphs are drawn in 96-DPI pixels and scaled to the button's DPI.
    const TDpiScale scale = TDpiScale::Of(wnd);
    const int x = (r.right - scale(kGlyphSize)) / 2 + (down ? scale(1) : 0);
    const int y = (r.bottom - scale(kGlyphSize)) / 2 + (down ? scale(1) : 0);
    const int id = GetDlgCtrlID(wnd);
    const int saved = SaveDC(dc);
    SetGraphicsMode(dc, GM_ADVANCED);
    const FLOAT factor = static_cast<FLOAT>(scale.Dpi()) / static_cast<FLOAT>(kDefaultDpi);
    auto glyph = [&](int left, int top, COLORREF mono) {
        const XFORM place{factor, 0, 0, factor, static_cast<FLOAT>(left), static_cast<FLOAT>(top)};
        SetWorldTransform(dc, &place);
        DrawGlyph(dc, id, 0, 0, mono);
    };
    if (enabled) {
        glyph(x, y, CLR_INVALID);
    } else {
        glyph(x + scale(1), y + scale(1), GetSysColor(COLOR_BTNHIGHLIGHT));
        glyph(x, y, GetSysColor(COLOR_BTNSHADOW));
    }
    RestoreDC(dc, saved);
    EndPaint(wnd, &ps);
}

}  // namespace

LRESULT CALLBACK SpeedButtonProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
        case WM_PAINT:
            PaintSpeedButton(wnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            LONG_PTR state = ButtonState(wnd);
            if ((state & kButtonHot) == 0) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, wnd, 0};
                TrackMouseEvent(&track);
                state |= kButtonHot;
            }
            if (GetCapture() == wnd) {
                RECT r;
                GetClientRect(wnd, &r);
                POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                state = PtInRect(&r, p) ? (state | kButtonDown) : (state & ~kButtonDown);
            }
            SetButtonState(wnd, state);
            return 0;
        }
        case WM_MOUSELEAVE:
            SetButtonState(wnd, ButtonState(wnd) & ~kButtonHot);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetCapture(wnd);
            SetButtonState(wnd, ButtonState(wnd) | kButtonHot | kButtonDown);
            return 0;
        case WM_LBUTTONUP: {
            const bool click = GetCapture() == wnd && (ButtonState(wnd) & kButtonDown) != 0;
            if (GetCapture() == wnd)
                ReleaseCapture();
            if (click)
                SendMessageW(GetParent(wnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), BN_CLICKED),
                             reinterpret_cast<LPARAM>(wnd));
            return 0;
        }
        case WM_CAPTURECHANGED:
            SetButtonState(wnd, ButtonState(wnd) & ~kButtonDown);
            return 0;
        case WM_ENABLE:
            SetButtonState(wnd, 0);
            InvalidateRect(wnd, nullptr, TRUE);
            return 0;
        default:
            return DefWindowProcW(wnd, message, wParam, lParam);
    }
}

}  // namespace vellomar::win32
