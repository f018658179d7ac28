#include "win32/win_descr_dialog.h"

#include <stdexcept>
#include <string>

#include "win32/modal_window.h"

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
        instance_, kClassName, "Browser Window Description", WS_POPUP | WS_CAPTION | DS_MODALFRAME,
        WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW, kClientWidth, kClientHeight, owner, this);
    CreateChild(wnd_, "STATIC", "", SS_SUNKEN, 2, 2, 423, 59, -1);
    CreateChild(wnd_, "STATIC", "Title", 0, 10, 14, 28, 16, -1);
    CreateChild(wnd_, "STATIC", "URL", 0, 10, 38, 28, 16, -1);
    editCaption_ = CreateChild(wnd_, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, 42, 10, 377, 21, 100,
                               WS_EX_CLIENTEDGE);
    editURL_ = CreateChild(wnd_, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, 42, 34, 377, 21, 101,
                           WS_EX_CLIENTEDGE);
    CreateChild(wnd_, "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 140, 68, 75, 25, IDOK);
    CreateChild(wnd_, "BUTTON", "Cancel", WS_TABSTOP, 236, 68, 75, 25, IDCANCEL);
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
    SetWindowTextA(editCaption_, EditCaption.Text.c_str());
    SetWindowTextA(editURL_, EditURL.Text.c_str());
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
            default:
                break;
        }
    }
    return DefWindowProcA(wnd, message, wParam, lParam);
}

}  // namespace vellomar::win32
