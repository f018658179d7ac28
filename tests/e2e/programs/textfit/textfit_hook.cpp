// The measuring half of textfit: runs in the program's own thread, where its fonts are valid.
// For the window it is asked about, one line per visible child control:
//   VERDICT<TAB>class<TAB>id<TAB>text<TAB>need WxH<TAB>have WxH
// VERDICT is OK, CUT (the text needs more than the control has; texts of controls that wrap
// at words are measured wrapped at the control's width), OUTSIDE (the control reaches
// past the window's client area) or OVERLAP (it covers a sibling; the text names both ids).
// Header sections are lines of their own, class "SysHeader32:N". The first line is "DPI n".
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TControl {
    HWND Wnd;
    std::string Class;
    int Id;
    RECT Rect;  // in the parent's client coordinates
    bool Container;
};

// Texts are UTF-8 here, fetched and measured through the wide functions whatever the code page.
std::string Utf8(const wchar_t* text) {
    char out[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    std::wstring out(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string Text(HWND wnd) {
    wchar_t text[1024] = {};
    GetWindowTextW(wnd, text, 1024);
    return Utf8(text);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The widest line of text and the height of all its lines in the control's font.
SIZE Measure(HDC dc, const std::string& text, const TEXTMETRICA& tm) {
    SIZE need{0, 0};
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        SIZE size{};
        const std::wstring wide = Wide(line);
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        need.cx = std::max(need.cx, size.cx);
        need.cy += tm.tmHeight;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return need;
}

void Line(std::FILE* f, const char* verdict, const std::string& cls, int id,
          const std::string& text, SIZE need, SIZE have) {
    std::string shown = text;
    for (char& c : shown)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    std::fprintf(f, "%s\t%s\t%d\t%s\t%ldx%ld\t%ldx%ld\n", verdict, cls.c_str(), id, shown.c_str(),
                 need.cx, need.cy, have.cx, have.cy);
}

void MeasureControl(std::FILE* f, const TControl& c, int dpi) {
    RECT client;
    GetClientRect(c.Wnd, &client);
    const SIZE have{client.right, client.bottom};
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(c.Wnd, WM_GETFONT, 0, 0));
    HDC dc = GetDC(c.Wnd);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const std::string cls = Lower(c.Class);
    const std::string text = Text(c.Wnd);
    const LONG style = GetWindowLongA(c.Wnd, GWL_STYLE);
    auto scaled = [dpi](int length) { return MulDiv(length, dpi, 96); };
    auto report = [&](const std::string& name, const std::string& shown, SIZE need, SIZE room) {
        const bool fits = need.cx <= room.cx && need.cy <= room.cy;
        Line(f, fits ? "OK" : "CUT", name, c.Id, shown, need, room);
    };

    if (cls == "static" && !text.empty()) {
        const LONG type = style & SS_TYPEMASK;
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
            // These wrap at words: the text must fit in as many lines as the control is high.
            RECT wrapped{0, 0, have.cx, 0};
            const std::wstring wide = Wide(text);
            DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &wrapped,
                      DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS |
                          ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
            report(c.Class, text, SIZE{wrapped.right, wrapped.bottom}, have);
        } else {
            report(c.Class, text, Measure(dc, text, tm), have);
        }
    } else if (cls == "button" && !text.empty()) {
        SIZE need = Measure(dc, text, tm);
        switch (style & BS_TYPEMASK) {
            case BS_GROUPBOX:
                need.cx += 2 * tm.tmAveCharWidth;  // the frame's corners beside the caption
                break;
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
            case BS_3STATE:
            case BS_AUTO3STATE: {
                const int box = scaled(13) + tm.tmAveCharWidth / 2;  // the box and the gap after it
                if (style & BS_MULTILINE) {
                    // Wrapped at words beside the box, in as many lines as the control is high.
                    RECT wrapped{0, 0, std::max<LONG>(have.cx - box, 1), 0};
                    const std::wstring wide = Wide(text);
                    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &wrapped,
                              DT_CALCRECT | DT_WORDBREAK);
                    need = SIZE{wrapped.right, wrapped.bottom};
                }
                need.cx += box;
                break;
            }
            default:
                need.cx += 2 * scaled(2);  // the edges of a push button
                need.cy += 2 * scaled(2);
                break;
        }
        report(c.Class, text, need, have);
    } else if (cls == "combobox") {
        // Every item of the list, since the closed field shows the chosen one beside its arrow.
        const int count = static_cast<int>(SendMessageA(c.Wnd, CB_GETCOUNT, 0, 0));
        const SIZE room{have.cx - GetSystemMetrics(SM_CXVSCROLL) - 2 * scaled(3), have.cy};
        for (int i = 0; i < count; ++i) {
            wchar_t wide[256] = {};
            if (SendMessageW(c.Wnd, CB_GETLBTEXTLEN, i, 0) < 256)
                SendMessageW(c.Wnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide));
            const std::string item = Utf8(wide);
            report(c.Class + ":" + std::to_string(i), item, Measure(dc, item, tm), room);
        }
    } else if (cls == "edit") {
        const LRESULT margins = SendMessageA(c.Wnd, EM_GETMARGINS, 0, 0);
        SIZE need = Measure(dc, text.empty() ? std::string("20") : text, tm);
        need.cx += LOWORD(margins) + HIWORD(margins);
        report(c.Class, text, need, have);
    } else if (cls == "listbox") {
        const LRESULT item = SendMessageA(c.Wnd, LB_GETITEMHEIGHT, 0, 0);
        report(c.Class, "row", SIZE{0, tm.tmHeight}, SIZE{have.cx, static_cast<LONG>(item)});
    } else if (cls == "sysheader32") {
        const int count = static_cast<int>(SendMessageA(c.Wnd, HDM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t wide[256] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT | HDI_WIDTH;
            item.pszText = wide;
            item.cchTextMax = 256;
            SendMessageW(c.Wnd, HDM_GETITEMW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
            const std::string buffer = Utf8(wide);
            SIZE need = Measure(dc, buffer, tm);
            need.cx += 2 * 3 * GetSystemMetrics(SM_CXEDGE);  // the section's text margins
            report(c.Class + ":" + std::to_string(i), buffer, need, SIZE{item.cxy, have.cy});
        }
    }
    SelectObject(dc, old);
    ReleaseDC(c.Wnd, dc);
}

BOOL CALLBACK Collect(HWND wnd, LPARAM param) {
    auto* controls = reinterpret_cast<std::vector<TControl>*>(param);
    HWND parent = GetParent(wnd);
    if (!IsWindowVisible(wnd) || GetAncestor(wnd, GA_PARENT) != parent)
        return TRUE;
    char cls[128] = {};
    GetClassNameA(wnd, cls, sizeof cls);
    TControl c{wnd, cls, GetDlgCtrlID(wnd), {}, false};
    GetWindowRect(wnd, &c.Rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&c.Rect), 2);
    const std::string lower = Lower(cls);
    const LONG style = GetWindowLongA(wnd, GWL_STYLE);
    // Frames that hold other controls: a group box, and a text-less sunken or etched static.
    c.Container = (lower == "button" && (style & BS_TYPEMASK) == BS_GROUPBOX) ||
                  (lower == "static" && Text(wnd).empty());
    controls->push_back(c);
    return TRUE;
}

void MeasureWindow(HWND wnd, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    HDC screen = GetDC(wnd);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(wnd, screen);
    std::fprintf(f, "DPI %d\n", dpi);
    char cls[32] = {};
    GetClassNameA(wnd, cls, sizeof cls);
    if (std::string(cls) == "#32768") {
        // A popup menu sizes itself to its items: their texts are what there is to see.
        HMENU menu = reinterpret_cast<HMENU>(SendMessageA(wnd, MN_GETHMENU, 0, 0));
        for (int i = 0, count = menu ? GetMenuItemCount(menu) : 0; i < count; ++i) {
            wchar_t item[256] = {};
            if (GetMenuStringW(menu, i, item, 256, MF_BYPOSITION) > 0)
                Line(f, "OK", "MENU", static_cast<int>(GetMenuItemID(menu, i)), Utf8(item),
                     SIZE{0, 0}, SIZE{0, 0});
        }
        std::fclose(f);
        return;
    }
    std::vector<TControl> controls;
    EnumChildWindows(wnd, Collect, reinterpret_cast<LPARAM>(&controls));
    RECT client;
    GetClientRect(wnd, &client);
    for (const TControl& c : controls) {
        if (GetParent(c.Wnd) != wnd)
            continue;  // children of children: their parent is measured instead
        MeasureControl(f, c, dpi);
        const SIZE size{c.Rect.right - c.Rect.left, c.Rect.bottom - c.Rect.top};
        if (size.cx > 0 && size.cy > 0 &&
            (c.Rect.left < 0 || c.Rect.top < 0 || c.Rect.right > client.right ||
             c.Rect.bottom > client.bottom))
            Line(f, "OUTSIDE", c.Class, c.Id, Text(c.Wnd), size, SIZE{client.right, client.bottom});
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const TControl &a = controls[i], &b = controls[j];
            if (a.Container || b.Container || GetParent(a.Wnd) != wnd || GetParent(b.Wnd) != wnd)
                continue;
            // Spin arrows sit on their field.
            if (Lower(a.Class) == "msctls_updown32" || Lower(b.Class) == "msctls_updown32")
                continue;
            RECT both;
            if (IntersectRect(&both, &a.Rect, &b.Rect))
                Line(f, "OVERLAP", a.Class + "/" + b.Class, a.Id,
                     std::to_string(a.Id) + " and " + std::to_string(b.Id),
                     SIZE{both.right - both.left, both.bottom - both.top}, SIZE{0, 0});
        }
    }
    std::fclose(f);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    TextFitHookProc(int code, WPARAM wParam, LPARAM lParam) {
    static const UINT message = RegisterWindowMessageA("VellomarTextFitMeasure");
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == message) {
            char path[MAX_PATH] = {};
            if (GlobalGetAtomNameA(static_cast<ATOM>(call->wParam), path, sizeof path))
                MeasureWindow(call->hwnd, path);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
