#include "win32/options_dialog.h"

#include <commctrl.h>

#include <optional>

#include "support/texts.h"
#include "win32/modal_window.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

const char kClassName[] = "VellomarOptions";
constexpr int kClientWidth = 200;
constexpr int kClientHeight = 280;
// The policies' note and each fixed setting's box, at 96 DPI: two lines each, since the
// texts are long in some languages.
constexpr int kPolicyBox = 32;

// Control IDs of this dialog.
constexpr int kIdRBSmart1 = 3001;  // 3002 and 3003 follow
constexpr int kIdEditMonitorTimeout = 3004;
constexpr int kIdUpDown1 = 3005;
constexpr int kIdCheckBoxAutoStart = 3006;
constexpr int kIdComboLanguage = 3007;

// Panel1's frame: raised inner and lowered outer bevel.
constexpr RECT kPanel1{4, 92, 196, 170};

void PaintBevels(HWND wnd, HDC dc, bool withBackground, const TDpiScale& scale) {
    if (withBackground) {
        RECT client;
        GetClientRect(wnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    RECT panel = scale.Rect(kPanel1);
    DrawEdge(dc, &panel, EDGE_ETCHED, BF_RECT);
}

constexpr TTextId kRadioCaptions[3] = {IDS_OPT_CTRL, IDS_OPT_SHIFT, IDS_OPT_CTRL_SHIFT};

}  // namespace

TWin32OptionsDialog::TWin32OptionsDialog(HINSTANCE instance) : instance_(instance) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);
    RegisterDialogClass(instance, kClassName, WindowProc);
}

void TWin32OptionsDialog::Create() {
    // What a policy fixed takes room for the note and for each setting without a control of
    // its own, between the language and the buttons.
    const TPolicies& policies = form_->Policies;
    const bool anyFixed = form_->HoldKeysFixed() || form_->SecondsFixed() ||
                          form_->LanguageFixed() || policies.Learning ||
                          policies.AddressReaderOff || policies.TabNotices;
    const int boxes = (policies.Learning ? 1 : 0) + (policies.AddressReaderOff ? 1 : 0) +
                      (policies.TabNotices ? 1 : 0);
    policyHeight_ = anyFixed ? kPolicyBox + kPolicyBox * boxes : 0;
    // No system menu, so no title-bar buttons; a tool window, so no taskbar button.
    wnd_ = CreateCentredWindow(instance_, kClassName, Text(IDS_OPTIONS),
                               WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                               WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW, kClientWidth,
                               kClientHeight + policyHeight_, nullptr, this);

    layout_.Attach(wnd_);
    // Room for the message font of today's systems, whose lines are up to 16 pixels high.
    layout_.Child("BUTTON", Text(IDS_OPT_GROUP), BS_GROUPBOX | WS_GROUP, Place(4, 4, 192, 82), -1);
    for (int i = 0; i < 3; ++i) {
        DWORD style = BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        radio_[i] = layout_.Child("BUTTON", Text(kRadioCaptions[i]), style,
                                  Place(14, 22 + 20 * i, 176, 17), kIdRBSmart1 + i);
    }

    // The memo is read-only and borderless: a static shows it the same.
    layout_.Child("STATIC", Text(IDS_OPT_LEARN), SS_LEFT | WS_GROUP, Place(8, 98, 186, 34), -1);
    labelCheck_ = layout_.Child("STATIC", Text(IDS_OPT_CHECK), SS_LEFT, Place(0, 0, 0, 0), -1);
    editMonitorTimeout_ = layout_.Child("EDIT", "", ES_READONLY | ES_LEFT | WS_GROUP | WS_TABSTOP,
                                        Place(0, 0, 0, 0), kIdEditMonitorTimeout, WS_EX_CLIENTEDGE);
    // No UDS_SETBUDDYINT: the form decides the number, the arrows only report clicks.
    upDown_ = layout_.Child(UPDOWN_CLASSA, "", UDS_ALIGNRIGHT | UDS_ARROWKEYS, Place(0, 0, 0, 0),
                            kIdUpDown1);
    labelSec_ = layout_.Child("STATIC", Text(IDS_OPT_SECONDS), SS_LEFT, Place(0, 0, 0, 0), -1);

    checkBoxAutoStart_ =
        layout_.Child("BUTTON", Text(IDS_OPT_AUTO_START), BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP,
                      Place(12, 178, 176, 17), kIdCheckBoxAutoStart);
    labelLanguage_ =
        layout_.Child("STATIC", Text(IDS_OPT_LANGUAGE), SS_LEFT, Place(0, 0, 0, 0), -1);
    comboLanguage_ =
        layout_.Child("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP | WS_TABSTOP,
                      Place(0, 0, 0, 0), kIdComboLanguage);
    // Each language by its own name, so that anyone finds theirs whatever is shown now.
    SendMessageW(comboLanguage_, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(WideFromUtf8(Text(IDS_OPT_WINDOWS_LANGUAGE)).c_str()));
    for (const TLanguage& language : Languages())
        SendMessageW(comboLanguage_, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(WideFromUtf8(language.OwnName).c_str()));
    if (anyFixed) {
        int y = 246;
        policyNote_ = layout_.Child("STATIC", Text(IDS_OPT_BY_POLICY), SS_LEFT | WS_GROUP,
                                    Place(12, y, 176, kPolicyBox - 2), -1);
        y += kPolicyBox;
        const struct {
            const std::optional<bool>& value;
            bool checkedWhen;
            TTextId caption;
        } fixed[3] = {{policies.Learning, true, IDS_OPT_LEARNING},
                      {policies.AddressReaderOff, false, IDS_OPT_ADDRESS_READING},
                      {policies.TabNotices, true, IDS_OPT_TAB_NOTICES}};
        for (int i = 0; i < 3; ++i) {
            if (!fixed[i].value)
                continue;
            policyBoxes_[i] = layout_.Child("BUTTON", Text(fixed[i].caption),
                                            BS_CHECKBOX | BS_MULTILINE | BS_TOP | WS_DISABLED,
                                            Place(12, y, 176, kPolicyBox - 2), -1);
            SendMessageW(policyBoxes_[i], BM_SETCHECK,
                         *fixed[i].value == fixed[i].checkedWhen ? BST_CHECKED : BST_UNCHECKED, 0);
            y += kPolicyBox;
        }
    }
    okButton_ = layout_.Child("BUTTON", Text(IDS_OK), BS_OWNERDRAW | WS_GROUP | WS_TABSTOP,
                              Place(16, 248 + policyHeight_, 75, 25), IDOK);
    cancelButton_ = layout_.Child("BUTTON", Text(IDS_CANCEL), BS_OWNERDRAW | WS_TABSTOP,
                                  Place(109, 248 + policyHeight_, 75, 25), IDCANCEL);
    ArrangeSeconds();
    ShowPolicies();
}

void TWin32OptionsDialog::ShowPolicies() {
    const TFormOptions& form = *form_;
    for (HWND radio : radio_)
        EnableWindow(radio, !form.HoldKeysFixed());
    EnableWindow(editMonitorTimeout_, !form.SecondsFixed());
    EnableWindow(upDown_, !form.SecondsFixed());
    EnableWindow(labelCheck_, !form.SecondsFixed());
    EnableWindow(labelSec_, !form.SecondsFixed());
    EnableWindow(comboLanguage_, !form.LanguageFixed());
    EnableWindow(labelLanguage_, !form.LanguageFixed());
}

void TWin32OptionsDialog::ArrangeSeconds() {
    // One line: the label as wide as its text in this font, then the field, then "sec.".
    const TDpiScale& scale = layout_.Scale();
    const int label = scale.Unscale(TextWidth(layout_.Font(), Text(IDS_OPT_CHECK))) + 2;
    const int left = 10, edit = left + label + 4, sec = edit + 40 + 4;
    layout_.Place(labelCheck_, Place(left, 142, label, 16));
    layout_.Place(editMonitorTimeout_, Place(edit, 139, 40, 21));
    layout_.Place(labelSec_, Place(sec, 142, 190 - sec, 16));
    // The language's label, and below it the box, as wide as the dialog lets it be: the
    // languages' own names are long in some of them.
    layout_.Place(labelLanguage_, Place(12, 202, 176, 16));
    // A drop-down list is as high as its closed field; the list below it opens on demand.
    layout_.Place(comboLanguage_, Place(12, 219, 176, 200));
    // The arrows sit at the right end of the seconds field, at its new size.
    SendMessageW(upDown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(editMonitorTimeout_), 0);
}

void TWin32OptionsDialog::Mirror() {
    const TFormOptions& form = *form_;
    const bool checked[3] = {form.RBSmart1.Checked, form.RBSmart2.Checked, form.RBSmart3.Checked};
    for (int i = 0; i < 3; ++i)
        SendMessageW(radio_[i], BM_SETCHECK, checked[i] ? BST_CHECKED : BST_UNCHECKED, 0);
    if (WindowTextOf(editMonitorTimeout_) != form.EditMonitorTimeout.Text)
        SetWindowTextUtf8(editMonitorTimeout_, form.EditMonitorTimeout.Text);
    SendMessageW(upDown_, UDM_SETRANGE32, static_cast<WPARAM>(form.UpDown1.Min),
                 static_cast<LPARAM>(form.UpDown1.Max));
    SendMessageW(upDown_, UDM_SETPOS32, 0, static_cast<LPARAM>(form.UpDown1.Position));
    SendMessageW(checkBoxAutoStart_, BM_SETCHECK,
                 form.CheckBoxAutoStart.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(comboLanguage_, CB_SETCURSEL, static_cast<WPARAM>(form.LanguageIndex()), 0);
}

void TWin32OptionsDialog::Run(const std::function<void()>& event) {
    (*runEvent_)(event);
}

TModalResult TWin32OptionsDialog::ShowModal(
    TFormOptions& form, const std::function<void(const std::function<void()>&)>& runEvent) {
    if (wnd_)
        throw std::runtime_error("Cannot make a visible window modal");
    form_ = &form;
    runEvent_ = &runEvent;
    Create();
    // A load that fails is reported and the dialog still opens with what did load, so that
    // OK can write the settings afresh.
    Run([&] { form.FormShow(); });
    form.ModalResult = TModalResult::None;
    Mirror();
    ShowWindow(wnd_, SW_SHOW);
    SetForegroundWindow(wnd_);
    // Focus on an unchecked radio button would check it: the checked one, else OK.
    HWND focus = okButton_;
    for (HWND radio : radio_) {
        // A greyed radio button takes no focus.
        if (!form.HoldKeysFixed() && SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED)
            focus = radio;
    }
    SetFocus(focus);

    {
        // The program's other windows wait; the monitor's timer goes on ticking through this loop.
        TModalDisabler modal(wnd_);
        if (!RunModalLoop(wnd_, [&] { return form.ModalResult != TModalResult::None; }))
            form.ModalResult = TModalResult::Cancel;  // the program is ending
    }
    DestroyWindow(wnd_);
    layout_.Detach();
    wnd_ = nullptr;
    form_ = nullptr;
    runEvent_ = nullptr;
    return form.ModalResult;
}

LRESULT CALLBACK TWin32OptionsDialog::WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam) noexcept {
    auto* self = WindowOwner<TWin32OptionsDialog>(wnd, message, lParam);
    if (self && self->form_ && self->wnd_ == wnd)
        return self->HandleMessage(message, wParam, lParam);
    return DefWindowProcW(wnd, message, wParam, lParam);
}

LRESULT TWin32OptionsDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    TFormOptions& form = *form_;
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id >= kIdRBSmart1 && id < kIdRBSmart1 + 3 && HIWORD(wParam) == BN_CLICKED) {
                if (!form.HoldKeysFixed())
                    Run([&] { form.CheckSmart(id - kIdRBSmart1 + 1); });
                Mirror();
                return 0;
            }
            if (id == kIdCheckBoxAutoStart && HIWORD(wParam) == BN_CLICKED) {
                form.CheckBoxAutoStart.Checked =
                    SendMessageW(checkBoxAutoStart_, BM_GETCHECK, 0, 0) == BST_CHECKED;
                Mirror();
                return 0;
            }
            if (id == kIdComboLanguage && HIWORD(wParam) == CBN_SELCHANGE) {
                const auto index = SendMessageW(comboLanguage_, CB_GETCURSEL, 0, 0);
                form.SelectLanguage(static_cast<int>(index));
                return 0;
            }
            if (id == IDOK) {
                Run([&] { form.SpdBtnOK1Click(); });
                return 0;
            }
            if (id == IDCANCEL) {
                Run([&] { form.SpdBtnCancelClick(); });
                return 0;
            }
            break;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->idFrom == kIdUpDown1 && header->code == UDN_DELTAPOS) {
                const int delta = reinterpret_cast<NMUPDOWN*>(lParam)->iDelta;
                if (delta != 0)
                    Run([&] { form.UpDown1Click(delta > 0 ? +1 : -1); });
                Mirror();
                return TRUE;  // the arrows keep the position the form gave them
            }
            break;
        }
        case DM_GETDEFID:
            // Enter presses the focused button, and OK otherwise.
            return MAKELRESULT(GetFocus() == cancelButton_ ? IDCANCEL : IDOK, DC_HASDEFID);
        case WM_DRAWITEM:
            DrawFlatButton(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam), GetSysColor(COLOR_BTNTEXT));
            return TRUE;
        case WM_CTLCOLORSTATIC:
            // The read-only seconds box keeps the look of an edit field.
            if (reinterpret_cast<HWND>(lParam) == editMonitorTimeout_) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc,
                             GetSysColor(form.SecondsFixed() ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(wnd_, &ps);
            PaintBevels(wnd_, dc, false, layout_.Scale());
            EndPaint(wnd_, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            // Themed controls draw our background beneath their own.
            PaintBevels(wnd_, reinterpret_cast<HDC>(wParam), true, layout_.Scale());
            return 0;
        case WM_DPICHANGED:
            layout_.DpiChanged(wParam, lParam);
            ArrangeSeconds();
            return 0;
        case WM_CLOSE:
            Run([&] { form.SpdBtnCancelClick(); });
            return 0;
        default:
            break;
    }
    return DefWindowProcW(wnd_, message, wParam, lParam);
}

}  // namespace vellomar::win32
