#include "win32/about_box.h"

#include "support/texts.h"
#include "win32/wide_text.h"

#include <string>

namespace vellomar::win32 {

namespace {

const char kClassName[] = "VellomarAbout";
constexpr int kClientWidth = 379;
constexpr int kClientHeight = 217;
constexpr int kPanelHeight = 20;

// Control IDs of this window.
constexpr int kIdLabel1 = 2901;
constexpr int kIdMemo1 = 2902;
constexpr int kIdLabel2 = 2903;
constexpr int kIdLabelURL = 2904;

constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kRed = RGB(255, 0, 0);

}  // namespace

TWin32AboutBox::TWin32AboutBox(HINSTANCE instance, TShell& shell)
    : instance_(instance), shell_(shell) {
    RegisterDialogClass(instance, kClassName, WindowProc);
}

void TWin32AboutBox::Create(HWND owner) {
    const TFormAbout& form = *form_;
    // An empty caption and no system menu: a bare title bar without buttons.
    wnd_ = CreateCentredWindow(instance_, kClassName, "", WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                               WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, kClientWidth, kClientHeight,
                               owner, this);

    layout_.Attach(wnd_);

    // The fonts' sizes are 96-DPI pixels, or points, as the form gives them.
    const TFontSize title = form.Label1Font;
    titleFont_ = layout_.AddFont([title](const TDpiScale& s) {
        return MakeFont(
            "Times New Roman",
            title.Unit == TFontUnit::fuPoints ? s.PointsToFontHeight(title.Value) : -s(title.Value),
            true);
    });
    memoFont_ =
        layout_.AddFont([](const TDpiScale& s) { return MakeFont("Arial", -s(13), true, true); });
    panelFont_ =
        layout_.AddFont([](const TDpiScale& s) { return MakeFont("Arial", -s(11), false); });
    linkFont_ = layout_.AddFont(
        [](const TDpiScale& s) { return MakeFont("Arial", -s(11), true, false, true); });

    label1_ = layout_.Child("STATIC", form.Label1Caption.c_str(),
                            SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, Place(0, 8, kClientWidth, 46),
                            kIdLabel1, 0, titleFont_);
    std::string memo;
    for (const auto& line : form.Memo1Lines) {
        if (!memo.empty())
            memo += "\r\n";
        memo += line;
    }
    // Four lines, with room for the taller lines of the fonts of Chinese and Japanese.
    memo1_ = layout_.Child("STATIC", memo.c_str(), SS_CENTER | SS_NOTIFY | SS_NOPREFIX,
                           Place(8, 64, kClientWidth - 16, 76), kIdMemo1, 0, memoFont_);
    layout_.Child("BUTTON", Text(IDS_OK), BS_OWNERDRAW | WS_TABSTOP,
                  Place((kClientWidth - 75) / 2, 148, 75, 25), IDOK);

    // The bottom panel: the notice at the left, the site's address at the right.
    labelURL_ =
        layout_.Child("STATIC", form.LabelURLCaption.c_str(), SS_RIGHT | SS_NOTIFY | SS_NOPREFIX,
                      Place(0, 0, 0, 0), kIdLabelURL, 0, linkFont_);
    label2_ = layout_.Child("STATIC", form.Label2Caption.c_str(), SS_LEFT | SS_NOPREFIX,
                            Place(0, 0, 0, 0), kIdLabel2, 0, panelFont_);
    ArrangePanel();
}

void TWin32AboutBox::ArrangePanel() {
    const int panelTop = kClientHeight - kPanelHeight;
    const std::string url = WindowTextOf(labelURL_);
    const int urlWidth =
        layout_.Scale().Unscale(TextWidth(layout_.Font(linkFont_), url.c_str())) + 2;
    const int urlLeft = kClientWidth - 6 - urlWidth;
    layout_.Place(labelURL_, Place(urlLeft, panelTop + 3, urlWidth, 14));
    layout_.Place(label2_, Place(6, panelTop + 3, urlLeft - 12, 14));
}

void TWin32AboutBox::Run(const std::function<void()>& event) {
    (*runEvent_)(event);
}

void TWin32AboutBox::ShowModal(TFormAbout& form,
                               const std::function<void(const std::function<void()>&)>& runEvent) {
    if (wnd_)
        throw std::runtime_error("Cannot make a visible window modal");
    form_ = &form;
    runEvent_ = &runEvent;
    form.FormShow();
    form.ModalResult = TModalResult::None;
    closed_ = false;
    // An owned window gets no taskbar button; the owner itself is never shown.
    HWND owner = CreateWindowUtf8(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, instance_, nullptr);
    Create(owner);
    ShowWindow(wnd_, SW_SHOW);
    SetForegroundWindow(wnd_);
    SetFocus(GetDlgItem(wnd_, IDOK));

    {
        // The program's other windows wait until the box is closed.
        TModalDisabler modal(wnd_);
        RunModalLoop(wnd_, [&] { return closed_ || form.ModalResult != TModalResult::None; });
    }
    DestroyWindow(wnd_);
    DestroyWindow(owner);
    layout_.Detach();
    wnd_ = nullptr;
    form_ = nullptr;
    runEvent_ = nullptr;
}

LRESULT CALLBACK TWin32AboutBox::WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                            LPARAM lParam) noexcept {
    auto* self = WindowOwner<TWin32AboutBox>(wnd, message, lParam);
    if (self && self->form_ && self->wnd_ == wnd)
        return self->HandleMessage(message, wParam, lParam);
    return DefWindowProcW(wnd, message, wParam, lParam);
}

LRESULT TWin32AboutBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    TFormAbout& form = *form_;
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    Run([&] { form.SpeedButton1Click(); });
                    return 0;
                case IDCANCEL:  // Esc
                    closed_ = true;
                    return 0;
                case kIdMemo1:
                    if (HIWORD(wParam) == STN_CLICKED)
                        Run([&] { form.Memo1Click(shell_); });
                    return 0;
                case kIdLabelURL:
                    if (HIWORD(wParam) == STN_CLICKED)
                        Run([&] { form.LabelURLClick(shell_); });
                    return 0;
                default:
                    break;
            }
            break;
        case WM_SETCURSOR: {
            HWND over = reinterpret_cast<HWND>(wParam);
            if (over == memo1_ || over == labelURL_) {
                SetCursor(LoadCursor(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        }
        case WM_CTLCOLORSTATIC: {
            HWND control = reinterpret_cast<HWND>(lParam);
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, control == memo1_ ? kRed : kNavy);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DRAWITEM:
            DrawFlatButton(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam), kNavy);
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(wnd_, &ps);
            RECT panel = layout_.Scale().Rect(
                {0, kClientHeight - kPanelHeight, kClientWidth, kClientHeight});
            DrawEdge(dc, &panel, BDR_SUNKENINNER, BF_RECT);
            EndPaint(wnd_, &ps);
            return 0;
        }
        case WM_CLOSE:
            closed_ = true;
            return 0;
        case WM_DPICHANGED:
            layout_.DpiChanged(wParam, lParam);
            ArrangePanel();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(wnd_, message, wParam, lParam);
}

}  // namespace vellomar::win32
