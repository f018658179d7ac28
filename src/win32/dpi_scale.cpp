#include "win32/dpi_scale.h"
#include "win32/wide_text.h"

#include <cstring>

namespace vellomar::win32 {

namespace {

// The per-window DPI functions came with Windows 10 (1607); older systems have one DPI for
// all windows, the screen's.
struct TDpiFunctions {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    using TGetSystemMetricsForDpi = int(WINAPI*)(int, UINT);
    using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

    TGetDpiForWindow GetDpiForWindow = nullptr;
    TSystemParametersInfoForDpi SystemParametersInfoForDpi = nullptr;
    TGetSystemMetricsForDpi GetSystemMetricsForDpi = nullptr;
    TAdjustWindowRectExForDpi AdjustWindowRectExForDpi = nullptr;

    TDpiFunctions() {
        HMODULE user = GetModuleHandleA("user32.dll");
        if (!user)
            return;
        Load(user, "GetDpiForWindow", GetDpiForWindow);
        Load(user, "SystemParametersInfoForDpi", SystemParametersInfoForDpi);
        Load(user, "GetSystemMetricsForDpi", GetSystemMetricsForDpi);
        Load(user, "AdjustWindowRectExForDpi", AdjustWindowRectExForDpi);
    }

    template <class T>
    static void Load(HMODULE module, const char* name, T& function) {
        function = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

const TDpiFunctions& DpiFunctions() {
    static const TDpiFunctions functions;
    return functions;
}

// The screen's DPI: the one DPI of a system without per-window DPI, and the one that the
// system's metrics and fonts are given in there.
int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    if (!dc)
        return kDefaultDpi;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : kDefaultDpi;
}

}  // namespace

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

TDpiScale TDpiScale::Of(HWND wnd) {
    const auto& f = DpiFunctions();
    if (f.GetDpiForWindow && wnd) {
        if (const UINT dpi = f.GetDpiForWindow(wnd))
            return TDpiScale(static_cast<int>(dpi));
    }
    return TDpiScale(ScreenDpi());
}

RECT TDpiScale::Rect(const RECT& r) const {
    return RECT{(*this)(r.left), (*this)(r.top), (*this)(r.right), (*this)(r.bottom)};
}

int TDpiScale::PointsToFontHeight(int points) const {
    return -MulDiv(points, dpi_, 72);
}

TFontHandle TDpiScale::MessageFont() const {
    // SystemParametersInfoForDpi has no ANSI form: the wide metrics serve both calls.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    const auto& f = DpiFunctions();
    bool got = f.SystemParametersInfoForDpi &&
               f.SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                                            static_cast<UINT>(dpi_));
    if (!got) {
        // Given at the screen's DPI: brought to this window's.
        metrics = NONCLIENTMETRICSW{};
        metrics.cbSize = sizeof(metrics);
        got = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        if (got)
            metrics.lfMessageFont.lfHeight =
                MulDiv(metrics.lfMessageFont.lfHeight, dpi_, ScreenDpi());
    }
    if (got) {
        if (HFONT font = CreateFontIndirectW(&metrics.lfMessageFont))
            return TFontHandle(font);
    }
    return MakeFont("MS Shell Dlg 2", PointsToFontHeight(8), false);
}

int TDpiScale::Metric(int index) const {
    const auto& f = DpiFunctions();
    if (f.GetSystemMetricsForDpi)
        return f.GetSystemMetricsForDpi(index, static_cast<UINT>(dpi_));
    return MulDiv(GetSystemMetrics(index), dpi_, ScreenDpi());
}

SIZE TDpiScale::WindowSize(SIZE client, DWORD style, DWORD exStyle) const {
    RECT r{0, 0, client.cx, client.cy};
    const auto& f = DpiFunctions();
    if (!f.AdjustWindowRectExForDpi ||
        !f.AdjustWindowRectExForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi_)))
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

int LineHeight(HFONT font) {
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 0;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

int TextWidth(HFONT font, const char* text) {
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 0;
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    const std::wstring wide = WideFromUtf8(text);
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

void TDpiLayout::Attach(HWND wnd) {
    wnd_ = wnd;
    scale_ = TDpiScale::Of(wnd);
    children_.clear();
    MakeFonts();
}

void TDpiLayout::Detach() {
    wnd_ = nullptr;
    children_.clear();
    fonts_.clear();
    makers_.clear();
}

int TDpiLayout::AddFont(TFontMaker make) {
    if (makers_.empty())
        makers_.push_back([](const TDpiScale& s) { return s.MessageFont(); });
    makers_.push_back(std::move(make));
    if (wnd_)
        fonts_.push_back(makers_.back()(scale_));
    return static_cast<int>(makers_.size()) - 1;
}

HFONT TDpiLayout::Font(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= fonts_.size())
        return fonts_.empty() ? static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))
                              : fonts_.front().get();
    return fonts_[static_cast<size_t>(index)].get();
}

void TDpiLayout::MakeFonts() {
    if (makers_.empty())
        makers_.push_back([](const TDpiScale& s) { return s.MessageFont(); });
    std::vector<TFontHandle> fonts;
    for (const auto& make : makers_)
        fonts.push_back(make(scale_));
    // The children let go of the old fonts before they are deleted.
    for (const TChild& child : children_) {
        const size_t index =
            static_cast<size_t>(child.Font) < fonts.size() ? static_cast<size_t>(child.Font) : 0;
        SendMessageW(child.Wnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[index].get()), FALSE);
    }
    fonts_ = std::move(fonts);
}

HWND TDpiLayout::Child(const char* className, const char* text, DWORD style, RECT place96, int id,
                       DWORD exStyle, int font) {
    const RECT r = scale_.Rect(place96);
    HWND wnd =
        CreateWindowUtf8(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                         r.right - r.left, r.bottom - r.top, wnd_,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!wnd)
        return nullptr;
    children_.push_back({wnd, place96, font, true});
    SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font(font)), FALSE);
    return wnd;
}

void TDpiLayout::Place(HWND child, RECT place96) {
    for (TChild& c : children_) {
        if (c.Wnd == child) {
            c.Place96 = place96;
            Apply(c, TRUE);
            return;
        }
    }
}

void TDpiLayout::Adopt(HWND child, int font) {
    children_.push_back({child, RECT{}, font, false});
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font(font)), FALSE);
}

void TDpiLayout::Apply(const TChild& child, bool redraw) const {
    if (!child.Placed)
        return;
    const RECT r = scale_.Rect(child.Place96);
    MoveWindow(child.Wnd, r.left, r.top, r.right - r.left, r.bottom - r.top, redraw);
}

void TDpiLayout::DpiChanged(WPARAM wParam, LPARAM lParam) {
    scale_ = TDpiScale(static_cast<int>(HIWORD(wParam)));
    MakeFonts();
    for (const TChild& child : children_)
        Apply(child, false);
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam))
        SetWindowPos(wnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(wnd_, nullptr, TRUE);
}

}  // namespace vellomar::win32
