#include "win32/list_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "support/text_format.h"
#include "support/texts.h"
#include "win32/dpi_scale.h"
#include "win32/modal_window.h"
#include "win32/speed_button.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

const char kWindowClass[] = "VellomarListWindow";

// The window's place and size when first shown. These and the sizes below are 96-DPI pixels,
// shown at the window's DPI.
constexpr int kLeft = 246, kTop = 126, kWidth = 451, kHeight = 276;
// The panel along the top with the buttons and the hover label; the other panel holds the
// header and the list box. Both have a one-pixel lowered bevel.
constexpr int kPanelTopHeight = 24;
constexpr int kBevel = 1;
constexpr int kHeaderHeight = 20;
constexpr int kButtonWidth = 28, kButtonHeight = 22, kButtonTop = 1;
constexpr int kLabelLeft = 100;
// Room around a line of text in the header and the top panel, so that a larger font fits.
constexpr int kHeaderTextMargin = 6, kPanelTextMargin = 4;

// Control identifiers of one list window.
enum : int {
    kIdAdd = kSpeedGlyphAdd,
    kIdEdit = kSpeedGlyphEdit,
    kIdDelete = kSpeedGlyphDelete,
    kIdLabel,
    kIdHeader,
    kIdListBox
};

struct TButtonSpec {
    int Id;
    int Left;
    TTextId Hint;
};
constexpr TButtonSpec kButtons[3] = {
    {kIdAdd, 2, IDS_LIST_ADD}, {kIdEdit, 30, IDS_LIST_EDIT}, {kIdDelete, 58, IDS_LIST_DELETE}};

constexpr TTextId kHeaderTexts[2] = {IDS_LIST_TITLE, IDS_LIST_URL};

std::vector<TWin32ListWindow*>& LiveWindows() {
    static std::vector<TWin32ListWindow*> live;
    return live;
}

// "The platform's default date-and-time text": the user's short date and time.
std::string LocaleDateTimeText(TDateTime value) {
    const TDateTimeParts t = DecodeDateTime(value);
    if (t.Year < 1601 || t.Year > 30827)
        return DefaultDateTimeText(value);  // outside what the system formats
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.Year);
    st.wMonth = static_cast<WORD>(t.Month);
    st.wDay = static_cast<WORD>(t.Day);
    st.wHour = static_cast<WORD>(t.Hour);
    st.wMinute = static_cast<WORD>(t.Minute);
    st.wSecond = static_cast<WORD>(t.Second);
    st.wMilliseconds = static_cast<WORD>(t.Millisecond);
    wchar_t date[128], time[128];
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128) <= 0 ||
        GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128) <= 0)
        return DefaultDateTimeText(value);
    return Utf8FromWide(date, wcsnlen(date, 128)) + " " + Utf8FromWide(time, wcsnlen(time, 128));
}

// The pointer while a drop would be taken: the arrow carrying a record.
HCURSOR CreateDragCursor(HINSTANCE instance) {
    static const char* const kShape[] = {
        "X",
        "XX",
        "X.X",
        "X..X",
        "X...X",
        "X....X",
        "X.....X",
        "X......X",
        "X.......X",
        "X........X",
        "X.....XXXXX",
        "X..X..X",
        "X.X X..X",
        "XX  X..X",
        "X    X..X",
        "      X..X",
        "       XX",
        "",
        "",
        "    XXXXXXXXXXXX",
        "    X..........X",
        "    X.XXXXXXXX.X",
        "    X..........X",
        "    X.XXXXX....X",
        "    X..........X",
        "    XXXXXXXXXXXX",
    };
    constexpr int kSize = 32, kRowBytes = kSize / 8;
    // Transparent where the AND mask is 1; black where both are 0, white where XOR is 1.
    std::vector<BYTE> andMask(kSize * kRowBytes, 0xFF), xorMask(kSize * kRowBytes, 0);
    for (int y = 0; y < static_cast<int>(std::size(kShape)); ++y) {
        for (int x = 0; kShape[y][x] != '\0' && x < kSize; ++x) {
            const char c = kShape[y][x];
            if (c == ' ')
                continue;
            const int byte = y * kRowBytes + x / 8;
            const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
            andMask[byte] = static_cast<BYTE>(andMask[byte] & ~bit);
            if (c == '.')
                xorMask[byte] = static_cast<BYTE>(xorMask[byte] | bit);
        }
    }
    return CreateCursor(instance, 0, 0, kSize, kSize, andMask.data(), xorMask.data());
}

void RegisterClassOnce(HINSTANCE instance, const char* name, WNDPROC proc, UINT style,
                       HBRUSH background) {
    const std::wstring wideName = WideFromUtf8(name);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(instance, wideName.c_str(), &wc))
        return;
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = wideName.c_str();
    if (!RegisterClassExW(&wc))
        throw TTextError(TText(IDS_ERR_WINDOW_CLASS, {name}));
}

// The list box's selection, one flag per row.
std::vector<bool> SelectionOf(HWND listBox, int rows) {
    std::vector<bool> selected(static_cast<size_t>(rows), false);
    const LRESULT count = SendMessageW(listBox, LB_GETSELCOUNT, 0, 0);
    if (count <= 0)
        return selected;
    std::vector<int> items(static_cast<size_t>(count));
    const LRESULT got = SendMessageW(listBox, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                     reinterpret_cast<LPARAM>(items.data()));
    for (LRESULT k = 0; k < got; ++k) {
        const int row = items[static_cast<size_t>(k)];
        if (row >= 0 && row < rows)
            selected[static_cast<size_t>(row)] = true;
    }
    return selected;
}

// Restores a device context however the drawing between ends.
class TSavedDC {
public:
    explicit TSavedDC(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
    ~TSavedDC() { RestoreDC(dc_, saved_); }
    TSavedDC(const TSavedDC&) = delete;
    TSavedDC& operator=(const TSavedDC&) = delete;

private:
    HDC dc_;
    int saved_;
};

}  // namespace

TWin32ListWindow::TWin32ListWindow(HINSTANCE instance, TFormCloseIt& form,
                                   std::function<void(const std::function<void()>&)> runEvent)
    : instance_(instance), form_(form), frame_(form.FrameWinDescr), runEvent_(std::move(runEvent)) {
    if (!runEvent_)
        throw std::invalid_argument("A list window needs the error report");
    RegisterClassOnce(instance, kWindowClass, WindowProc, CS_HREDRAW | CS_VREDRAW,
                      reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    RegisterClassOnce(instance, kSpeedButtonClass, SpeedButtonProc, 0, nullptr);
    // A tool window: small caption, no taskbar button (WS_EX_APPWINDOW stays off).
    CreateWindowUtf8(WS_EX_TOOLWINDOW, kWindowClass, Text(form_.CaptionId),
                     WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kLeft, kTop, kWidth, kHeight, nullptr,
                     nullptr, instance, this);
    if (!wnd_)
        throw TTextError(TText(IDS_ERR_WINDOW, {TText(form_.CaptionId, {})}));
    try {
        layout_.Attach(wnd_);
        RECT place = layout_.Scale().Rect({kLeft, kTop, kLeft + kWidth, kTop + kHeight});
        // At a large scale the place may reach past a small screen: the window moves in.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
            const RECT& area = monitor.rcWork;
            OffsetRect(&place,
                       std::max(std::min(0L, area.right - place.right), area.left - place.left),
                       std::max(std::min(0L, area.bottom - place.bottom), area.top - place.top));
        }
        SetWindowPos(wnd_, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        CreateControls();
    } catch (...) {
        DestroyWindow(wnd_);
        throw;
    }
    dragCursor_ = CreateDragCursor(instance);
    LiveWindows().push_back(this);
    frame_.OnRepaint = [this] { ShowFrame(); };
    frame_.DateTimeText = LocaleDateTimeText;
    ApplyDpi();
    ShowFrame();
}

TWin32ListWindow::~TWin32ListWindow() {
    frame_.OnRepaint = nullptr;
    auto& live = LiveWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (wnd_)
        DestroyWindow(wnd_);
    if (dragCursor_)
        DestroyCursor(dragCursor_);
}

void TWin32ListWindow::Show() {
    ShowTexts();
    // The list box shows the frame's rows, selection and current row from the first look on.
    shownRowsVersion_ = ~uint64_t{0};
    ShowFrame();
    ShowWindow(wnd_, IsIconic(wnd_) ? SW_RESTORE : SW_SHOW);
    TModalDisabler::DisableWhileModal(wnd_);
    SetForegroundWindow(wnd_);
}

void TWin32ListWindow::Run(const std::function<void()>& event) {
    try {
        runEvent_(event);
    } catch (...) {
        // The error report itself failed. A window procedure must not unwind, so the event
        // ends here.
    }
}

TWin32ListWindow* TWin32ListWindow::ListWindowOfListBox(HWND wnd) {
    if (!wnd)
        return nullptr;
    for (TWin32ListWindow* window : LiveWindows()) {
        if (window->listBox_ == wnd)
            return window;
    }
    return nullptr;
}

void TWin32ListWindow::CreateControls() {
    auto child = [&](DWORD exStyle, const char* cls, const char* text, DWORD style, int id) {
        HWND wnd =
            CreateWindowUtf8(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, wnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        if (!wnd)
            throw TTextError(TText(IDS_ERR_CONTROLS, {TText(form_.CaptionId, {})}));
        layout_.Adopt(wnd);
        return wnd;
    };
    for (size_t i = 0; i < std::size(kButtons); ++i)
        buttons_[i] = child(0, kSpeedButtonClass, Text(kButtons[i].Hint), 0, kButtons[i].Id);
    // The hover text takes a second line where the window is too narrow for the longest one.
    label_ = child(0, "STATIC", "", SS_LEFT | SS_NOPREFIX, kIdLabel);
    header_ = child(0, "SysHeader32", "", HDS_HORZ | HDS_FULLDRAG, kIdHeader);
    const int widths[2] = {frame_.HeaderSection0Width, frame_.HeaderSection1Width};
    for (size_t i = 0; i < std::size(widths); ++i) {
        std::wstring text = WideFromUtf8(Text(kHeaderTexts[i]));
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.cxy = layout_(widths[i]);
        item.pszText = text.data();
        item.fmt = HDF_LEFT | HDF_STRING;
        SendMessageW(header_, HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    // Rows carry no data of their own: each is drawn from the record at its index.
    listBox_ = child(WS_EX_CLIENTEDGE, "LISTBOX", "",
                     WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_EXTENDEDSEL |
                         LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                     kIdListBox);
    if (!SetWindowSubclass(listBox_, ListBoxProc, 1, reinterpret_cast<DWORD_PTR>(this)))
        throw TTextError(TText(IDS_ERR_CONTROLS, {TText(form_.CaptionId, {})}));

    // The hints. Without them the window still works, so a failure here is no error.
    tooltip_ =
        CreateWindowUtf8(WS_EX_TOPMOST, "tooltips_class32", nullptr,
                         WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, wnd_, nullptr, instance_, nullptr);
    if (!tooltip_)
        return;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        // The hint is asked for when it shows, in the language in force then.
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = wnd_;
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.uId = reinterpret_cast<UINT_PTR>(buttons_[i]);
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // A disabled button gets no mouse messages; the window under it does.
        tool.uFlags = TTF_SUBCLASS;
        tool.uId = static_cast<UINT_PTR>(kButtons[i].Id);
        tool.rect = ButtonRect(i);
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TWin32ListWindow::ShowTexts() {
    // The window lives as long as the program; the language may have changed since it was
    // last shown.
    SetWindowTextUtf8(wnd_, Text(form_.CaptionId));
    for (size_t i = 0; i < std::size(kHeaderTexts); ++i) {
        std::wstring text = WideFromUtf8(Text(kHeaderTexts[i]));
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = text.data();
        SendMessageW(header_, HDM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    for (size_t i = 0; i < std::size(kButtons); ++i)
        SetWindowTextUtf8(buttons_[i], Text(kButtons[i].Hint));
    // The hover text's room follows the longest record line of the language.
    longestLabel_ = LongestLabelWidth();
    Layout();
}

RECT TWin32ListWindow::ButtonRect(size_t index) const {
    // In the middle of the panel, which grows when the hover text needs two lines.
    const TDpiScale& scale = layout_.Scale();
    const int top = std::max(scale(kButtonTop), (panelTopHeight_ - scale(kButtonHeight)) / 2);
    const int left = scale(kButtons[index].Left);
    return RECT{left, top, left + scale(kButtonWidth), top + scale(kButtonHeight)};
}

int TWin32ListWindow::LongestLabelWidth() const {
    // Days 22 to 28 of every month: each weekday and month name in the user's date format.
    HFONT font = layout_.Font();
    const char* pattern = Text(IDS_LIST_RECORD);
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 22; day <= 28; ++day) {
            const TDateTime when = EncodeDateTime({2026, month, day, 23, 59, 59, 0});
            const std::string text = Format(pattern, {9999, 9999, LocaleDateTimeText(when)});
            widest = std::max(widest, TextWidth(font, text.c_str()));
        }
    }
    return widest;
}

void TWin32ListWindow::ApplyDpi() {
    const TDpiScale& scale = layout_.Scale();
    lineHeight_ = LineHeight(layout_.Font());
    longestLabel_ = LongestLabelWidth();
    headerHeight_ = std::max(scale(kHeaderHeight), lineHeight_ + scale(kHeaderTextMargin));
    frame_.Dpi = scale.Dpi();
    frame_.RowHeight = std::max(scale(TFrameWinDescr::kRowHeight), lineHeight_);
    SendMessageW(listBox_, LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(frame_.RowHeight));
    const int32_t widths[] = {frame_.HeaderSection0Width, frame_.HeaderSection1Width};
    for (size_t i = 0; i < std::size(widths); ++i) {
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = scale(widths[i]);
        SendMessageW(header_, HDM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    Layout();
    InvalidateRect(wnd_, nullptr, TRUE);
}

void TWin32ListWindow::Layout() {
    if (!listBox_)
        return;
    const TDpiScale& scale = layout_.Scale();
    RECT rc;
    GetClientRect(wnd_, &rc);
    const int width = rc.right, height = rc.bottom;
    const int bevel = scale(kBevel), labelLeft = scale(kLabelLeft);
    const int labelWidth = std::max(0, width - labelLeft - 2 * bevel);
    // Decided by the window's width, not by the text shown, so the rows never move under the
    // pointer while it hovers.
    const int lines = longestLabel_ > labelWidth ? 2 : 1;
    const int labelHeight = lines * lineHeight_;
    panelTopHeight_ = std::max(scale(kPanelTopHeight), labelHeight + 2 * scale(kPanelTextMargin));
    MoveWindow(label_, labelLeft, (panelTopHeight_ - labelHeight) / 2, labelWidth, labelHeight,
               TRUE);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const RECT r = ButtonRect(i);
        MoveWindow(buttons_[i], r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        if (tooltip_) {
            TTTOOLINFOA tool{};
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            tool.hwnd = wnd_;
            tool.uId = static_cast<UINT_PTR>(kButtons[i].Id);
            tool.rect = r;
            SendMessageW(tooltip_, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    const int inner = std::max(0, width - 2 * bevel);
    MoveWindow(header_, bevel, panelTopHeight_ + bevel, inner, headerHeight_, TRUE);
    const int listTop = panelTopHeight_ + bevel + headerHeight_;
    MoveWindow(listBox_, bevel, listTop, inner, std::max(0, height - bevel - listTop), TRUE);
    InvalidateRect(wnd_, nullptr, TRUE);
    Run([&] { UpdateGeometry(); });
}

void TWin32ListWindow::PaintPanels() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd_, &ps);
    RECT rc;
    GetClientRect(wnd_, &rc);
    RECT top{0, 0, rc.right, panelTopHeight_};
    DrawEdge(dc, &top, BDR_SUNKENOUTER, BF_RECT);
    RECT client{0, panelTopHeight_, rc.right, rc.bottom};
    DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    EndPaint(wnd_, &ps);
}

void TWin32ListWindow::DrawRow(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    {
        TSavedDC saved(dc);
        // The canvas as the platform prepares it for the row's state.
        SetDCBrushColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        const int row = static_cast<int>(item.itemID);
        if (item.itemID != static_cast<UINT>(-1) && frame_.List && row < frame_.List->Count()) {
            const TWinDescr record = frame_.List->GetDescr(row);
            const TRowLayout layout = frame_.ListBoxWinDrawItem({r.left, r.top, r.right, r.bottom});
            if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(listBox_, WM_GETFONT, 0, 0)))
                SelectObject(dc, font);
            // An administrator's record is greyed: it is there, and it is not the user's.
            const bool fixed = frame_.List->IsFixed(row);
            SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT
                                         : fixed  ? COLOR_GRAYTEXT
                                                  : COLOR_WINDOWTEXT));
            SetBkMode(dc, TRANSPARENT);
            SelectObject(dc, GetStockObject(BLACK_PEN));
            // Wide text through the system's own script handling: glyphs from linked fonts
            // where the message font has none, and a right-to-left title in its reading
            // order inside the left-to-right row.
            auto column = [&](const std::string& text, const TRect& clip, int x, int lineX) {
                RECT c{clip.Left, clip.Top, clip.Right, clip.Bottom};
                AssignUtf16FromUtf8(text, wideRow_);
                ExtTextOutW(dc, x, r.top, ETO_CLIPPED, &c,
                            reinterpret_cast<const wchar_t*>(wideRow_.data()),
                            static_cast<UINT>(wideRow_.size()), nullptr);
                MoveToEx(dc, lineX, r.top, nullptr);
                LineTo(dc, lineX, r.bottom);
            };
            column(record.Title, layout.TitleClip, layout.TitleX, layout.TitleLineX);
            column(record.URL, layout.URLClip, layout.URLX, layout.URLLineX);
        }
    }
    if ((item.itemState & ODS_FOCUS) != 0)
        DrawFocusRect(dc, &r);
}

void TWin32ListWindow::HeaderSectionResized(int section, int width, bool applied) {
    // The frame keeps the width at 96 DPI; the header shows it at the window's.
    const TDpiScale& scale = layout_.Scale();
    const int32_t asked = scale.Unscale(width);
    int32_t taken = asked;
    Run([&] { taken = frame_.HeaderControl1SectionResize(section, asked); });
    if (taken == asked || !applied)
        return;  // while tracking, the header's own change notice follows
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = scale(taken);
    SendMessageW(header_, HDM_SETITEMW, static_cast<WPARAM>(section),
                 reinterpret_cast<LPARAM>(&item));
}

void TWin32ListWindow::ShowFrame() {
    if (!listBox_)
        return;
    if (frame_.RowsVersion() != shownRowsVersion_) {
        shownRowsVersion_ = frame_.RowsVersion();
        const int rows = frame_.RowCount();
        // Rows come and go under the user's eyes (the monitor adds them): the view stays put.
        const LRESULT top = SendMessageW(listBox_, LB_GETTOPINDEX, 0, 0);
        SendMessageW(listBox_, WM_SETREDRAW, FALSE, 0);
        if (SendMessageW(listBox_, LB_GETCOUNT, 0, 0) != rows)
            SendMessageW(listBox_, LB_SETCOUNT, static_cast<WPARAM>(rows), 0);
        const std::vector<bool> shown = SelectionOf(listBox_, rows);
        for (int i = 0; i < rows; ++i) {
            const bool wanted = frame_.Selected(i);
            if (wanted != shown[static_cast<size_t>(i)])
                SendMessageW(listBox_, LB_SETSEL, wanted, i);
        }
        if (frame_.ItemIndex >= 0 && frame_.ItemIndex < rows)
            SendMessageW(listBox_, LB_SETCARETINDEX, static_cast<WPARAM>(frame_.ItemIndex), FALSE);
        if (top >= 0)
            SendMessageW(listBox_, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
        SendMessageW(listBox_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(listBox_, nullptr, TRUE);
    }
    if (frame_.LabelWhen != shownLabel_) {
        shownLabel_ = frame_.LabelWhen;
        SetWindowTextUtf8(label_, shownLabel_);
    }
    UpdateButtons();
}

void TWin32ListWindow::TakeSelection() {
    const int rows = frame_.RowCount();
    if (SendMessageW(listBox_, LB_GETCOUNT, 0, 0) != rows) {
        // The rows are the frame's; the list box catches up first.
        shownRowsVersion_ = ~uint64_t{0};
        ShowFrame();
        return;
    }
    const std::vector<bool> selected = SelectionOf(listBox_, rows);
    for (int i = 0; i < rows; ++i) {
        if (frame_.Selected(i) != selected[static_cast<size_t>(i)])
            frame_.SetSelected(i, selected[static_cast<size_t>(i)]);
    }
    frame_.ItemIndex =
        rows > 0 ? static_cast<int>(SendMessageW(listBox_, LB_GETCARETINDEX, 0, 0)) : -1;
    // The list box shows exactly what the frame now holds.
    shownRowsVersion_ = frame_.RowsVersion();
    UpdateButtons();
}

void TWin32ListWindow::UpdateButtons() {
    const bool enabled[] = {frame_.ActAddWinUpdate(), frame_.ActEditWinUpdate(),
                            frame_.ActDelWinUpdate()};
    for (size_t i = 0; i < std::size(enabled); ++i) {
        if ((IsWindowEnabled(buttons_[i]) != FALSE) != enabled[i])
            EnableWindow(buttons_[i], enabled[i]);
    }
}

void TWin32ListWindow::UpdateGeometry() {
    RECT rc;
    GetClientRect(listBox_, &rc);
    frame_.ClientWidth = rc.right;
    frame_.ClientHeight = rc.bottom;
    const LRESULT top = SendMessageW(listBox_, LB_GETTOPINDEX, 0, 0);
    frame_.TopIndex = top > 0 ? static_cast<int>(top) : 0;
}

void TWin32ListWindow::Press(POINT p, WPARAM keys) {
    const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    int row = -1;
    Run([&] {
        UpdateGeometry();
        row = frame_.RowAt({p.x, p.y}, true);
    });
    const bool onSelectedRow = row >= 0 && row < frame_.RowCount() &&
                               SendMessageW(listBox_, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0;
    if (!shift && onSelectedRow) {
        // Dragging the selection must not first shrink it to the pressed row.
        SetFocus(listBox_);
        SetCapture(listBox_);
        pressHeld_ = true;
    } else {
        DefSubclassProc(listBox_, WM_LBUTTONDOWN, keys, MAKELPARAM(p.x, p.y));
        if (shift || ctrl)
            return;  // extending the selection, not dragging
        if (GetCapture() != listBox_)
            SetCapture(listBox_);
        pressHeld_ = false;
    }
    drag_ = TDrag::Pressed;
    pressPoint_ = p;
    pressKeys_ = keys;
}

void TWin32ListWindow::DragTo(POINT p) {
    if (drag_ == TDrag::Pressed) {
        if (std::abs(p.x - pressPoint_.x) <= GetSystemMetrics(SM_CXDRAG) &&
            std::abs(p.y - pressPoint_.y) <= GetSystemMetrics(SM_CYDRAG))
            return;
        drag_ = TDrag::Dragging;
        pressHeld_ = false;  // the held press became the drag
    }
    POINT screen = p;
    ClientToScreen(listBox_, &screen);
    TWin32ListWindow* target = ListWindowOfListBox(WindowFromPoint(screen));
    bool accepted = false;
    if (target)
        Run([&] { accepted = target->frame_.ListBoxWinDragOver(frame_); });
    SetCursor(accepted && dragCursor_ ? dragCursor_ : LoadCursor(nullptr, IDC_NO));
}

void TWin32ListWindow::Drop(POINT p) {
    POINT screen = p;
    ClientToScreen(listBox_, &screen);
    EndDrag();
    Run([&] {
        TWin32ListWindow* target = ListWindowOfListBox(WindowFromPoint(screen));
        if (!target || !target->frame_.ListBoxWinDragOver(frame_))
            return;
        target->UpdateGeometry();
        POINT client = screen;
        ScreenToClient(target->listBox_, &client);
        target->frame_.ListBoxWinDragDrop(frame_, {client.x, client.y});
    });
}

void TWin32ListWindow::EndDrag() {
    drag_ = TDrag::None;
    pressHeld_ = false;
    if (GetCapture() == listBox_)
        ReleaseCapture();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // The list box tells of a selection made by the mouse when the button comes up; a drag
    // took that moment, so the frame learns the selection here.
    Run([&] { TakeSelection(); });
}

LRESULT TWin32ListWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_DPICHANGED:
            layout_.DpiChanged(wParam, lParam);
            ApplyDpi();
            return 0;
        case WM_PAINT:
            PaintPanels();
            return 0;
        case WM_SETFOCUS:
            if (listBox_)
                SetFocus(listBox_);
            return 0;
        case WM_CLOSE:
            // Only hidden: the frame and its list stay, and the monitor goes on filling it.
            ShowWindow(wnd_, SW_HIDE);
            return 0;
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (measure->CtlType != ODT_LISTBOX)
                break;
            measure->itemHeight = static_cast<UINT>(frame_.RowHeight);
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (draw->hwndItem != listBox_ || !listBox_)
                break;
            Run([&] { DrawRow(*draw); });
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            if (id == kIdListBox && code == LBN_SELCHANGE) {
                Run([&] { TakeSelection(); });
                return 0;
            }
            if (code != BN_CLICKED)
                break;
            if (id == kIdAdd)
                Run([&] { frame_.SpdBtnAddWinClick(); });
            else if (id == kIdEdit)
                Run([&] { frame_.SpdBtnEditWinClick(); });
            else if (id == kIdDelete)
                Run([&] {
                    TakeSelection();
                    frame_.SpdBtnDelWinClick();
                });
            return 0;
        }
        case WM_NOTIFY: {
            const auto* note = reinterpret_cast<const NMHDR*>(lParam);
            if (note->code == TTN_GETDISPINFOW && tooltip_ && note->hwndFrom == tooltip_) {
                auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
                for (size_t i = 0; i < std::size(kButtons); ++i) {
                    if (note->idFrom == reinterpret_cast<UINT_PTR>(buttons_[i]) ||
                        note->idFrom == static_cast<UINT_PTR>(kButtons[i].Id))
                        MultiByteToWideChar(CP_UTF8, 0, Text(kButtons[i].Hint), -1, info->szText,
                                            static_cast<int>(std::size(info->szText)));
                }
                return 0;
            }
            if (note->hwndFrom != header_ || !header_)
                break;
            switch (note->code) {
                case HDN_ITEMCHANGEDA:
                case HDN_ITEMCHANGEDW:
                case HDN_TRACKA:
                case HDN_TRACKW:
                case HDN_ENDTRACKA:
                case HDN_ENDTRACKW: {
                    // The width sits at the same place in the A and W items.
                    const auto* header = reinterpret_cast<const NMHEADERA*>(lParam);
                    if (header->pitem && (header->pitem->mask & HDI_WIDTH) != 0)
                        HeaderSectionResized(
                            header->iItem, header->pitem->cxy,
                            note->code == HDN_ITEMCHANGEDA || note->code == HDN_ITEMCHANGEDW);
                    return FALSE;
                }
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return DefWindowProcW(wnd_, message, wParam, lParam);
}

LRESULT TWin32ListWindow::OnListBoxMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN: {
            if (drag_ != TDrag::None) {
                if (wParam == VK_ESCAPE)
                    EndDrag();
                return 0;
            }
            bool consumed = false;
            if (wParam == VK_INSERT || wParam == VK_DELETE) {
                Run([&] {
                    TakeSelection();
                    consumed = frame_.ListBoxWinKeyDown(static_cast<int>(wParam));
                });
            }
            if (consumed)
                return 0;
            const LRESULT result = DefSubclassProc(listBox_, message, wParam, lParam);
            // The current row moves without a selection change (Ctrl with the arrows).
            Run([&] { TakeSelection(); });
            return result;
        }
        case WM_MOUSEMOVE: {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (drag_ != TDrag::None) {
                DragTo(p);
                return 0;
            }
            Run([&] {
                UpdateGeometry();
                frame_.ListBoxWinMouseMove({p.x, p.y});
            });
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            Press({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
            return 0;
        case WM_LBUTTONUP: {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (drag_ == TDrag::Dragging) {
                Drop(p);
                return 0;
            }
            if (drag_ == TDrag::Pressed) {
                drag_ = TDrag::None;
                if (pressHeld_) {
                    // No drag after all: the press was a click.
                    pressHeld_ = false;
                    if (GetCapture() == listBox_)
                        ReleaseCapture();
                    DefSubclassProc(listBox_, WM_LBUTTONDOWN, pressKeys_,
                                    MAKELPARAM(pressPoint_.x, pressPoint_.y));
                }
            }
            break;
        }
        case WM_CAPTURECHANGED:
            if (drag_ != TDrag::None && reinterpret_cast<HWND>(lParam) != listBox_) {
                // Another window took the mouse: the drag is off.
                drag_ = TDrag::None;
                pressHeld_ = false;
                Run([&] { TakeSelection(); });
            }
            break;
        case WM_KILLFOCUS:
            if (drag_ == TDrag::Dragging)
                EndDrag();
            break;
        default:
            break;
    }
    return DefSubclassProc(listBox_, message, wParam, lParam);
}

LRESULT CALLBACK TWin32ListWindow::WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* self = static_cast<TWin32ListWindow*>(create->lpCreateParams);
        self->wnd_ = wnd;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TWin32ListWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(wnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        self->wnd_ = nullptr;
        self->listBox_ = self->header_ = self->label_ = self->tooltip_ = nullptr;
        std::fill(std::begin(self->buttons_), std::end(self->buttons_), nullptr);
        return DefWindowProcW(wnd, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK TWin32ListWindow::ListBoxProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR id, DWORD_PTR self) noexcept {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(wnd, ListBoxProc, id);
        return DefSubclassProc(wnd, message, wParam, lParam);
    }
    return reinterpret_cast<TWin32ListWindow*>(self)->OnListBoxMessage(message, wParam, lParam);
}

}  // namespace vellomar::win32
