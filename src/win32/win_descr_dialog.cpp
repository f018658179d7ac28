#include "win32/win_descr_dialog.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/texts.h"
#include "win32/dpi_scale.h"
#include "win32/modal_window.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

const char kClassName[] = "VellomarWinDescr";
constexpr int kClientWidth = 427;
constexpr int kClientHeight = 103;

}  // namespace

TWin32FormWinDescr::TWin32FormWinDescr(HINSTANCE instance) : instance_(instance) {
    RegisterDialogClass(instance, kClassName, WindowProc);
}

void TWin32FormWinDescr::Create(HWND owner) {
    wnd_ = CreateCentredWindow(
        instance_, kClassName, Text(IDS_DESCR_CAPTION), WS_POPUP | WS_CAPTION | DS_MODALFRAME,
        WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW, kClientWidth, kClientHeight, owner, this);
    layout_.Attach(wnd_);
    layout_.Child("STATIC", "", SS_SUNKEN, Place(2, 2, 423, 59), -1);
    HWND title = layout_.Child("STATIC", Text(IDS_LIST_TITLE), 0, Place(0, 0, 0, 0), -1);
    HWND url = layout_.Child("STATIC", Text(IDS_LIST_URL), 0, Place(0, 0, 0, 0), -1);
    editCaption_ = layout_.Child("EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, Place(0, 0, 0, 0), 100,
                                 WS_EX_CLIENTEDGE);
    editURL_ = layout_.Child("EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, Place(0, 0, 0, 0), 101,
                             WS_EX_CLIENTEDGE);
    // The labels as wide as the longer of them in this font, the fields in the rest.
    const TDpiScale& scale = layout_.Scale();
    int label = 32;
    for (TTextId id : {IDS_LIST_TITLE, IDS_LIST_URL})
        label = std::max(label, scale.Unscale(TextWidth(layout_.Font(), Text(id))) + 2);
    const int field = 8 + label + 2;
    layout_.Place(title, Place(8, 12, label, 16));
    layout_.Place(url, Place(8, 36, label, 16));
    layout_.Place(editCaption_, Place(field, 9, 419 - field, 23));
    layout_.Place(editURL_, Place(field, 33, 419 - field, 23));
    layout_.Child("BUTTON", Text(IDS_OK), WS_TABSTOP | BS_DEFPUSHBUTTON, Place(140, 68, 75, 25),
                  IDOK);
    layout_.Child("BUTTON", Text(IDS_CANCEL), WS_TABSTOP, Place(236, 68, 75, 25), IDCANCEL);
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
    // Owned by the list window that asked for it, so that it stays above that window.
    Create(GetActiveWindow());
    SetWindowTextUtf8(editCaption_, EditCaption.Text);
    SetWindowTextUtf8(editURL_, EditURL.Text);
    result_ = TModalResult::None;
    ShowWindow(wnd_, SW_SHOW);
    SetForegroundWindow(wnd_);
    SetFocus(editCaption_);

    {
        // The program's own windows wait: the user can neither delete the record being edited
        // nor ask for a second dialog. The monitor's timer goes on through this loop.
        TModalDisabler modal(wnd_);
        if (!RunModalLoop(wnd_, [&] { return result_ != TModalResult::None; }))
            result_ = TModalResult::Cancel;
    }
    DestroyWindow(wnd_);
    layout_.Detach();
    wnd_ = nullptr;
    return result_;
}

LRESULT CALLBACK TWin32FormWinDescr::WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) noexcept {
    auto* self = WindowOwner<TWin32FormWinDescr>(wnd, message, lParam);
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
            case WM_DPICHANGED:
                if (self->wnd_ == wnd) {
                    self->layout_.DpiChanged(wParam, lParam);
                    return 0;
                }
                break;
            default:
                break;
        }
    }
    return DefWindowProcW(wnd, message, wParam, lParam);
}

}  // namespace vellomar::win32
