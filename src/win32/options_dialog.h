#pragma once
// "Options": the modal window that shows TFormOptions. Every control change reaches the form at
// once, since its controls are the live settings the monitor reads.
#include <windows.h>

#include <functional>
#include <stdexcept>

#include "support/options.h"
#include "win32/dpi_scale.h"

namespace vellomar::win32 {

class TWin32OptionsDialog {
public:
    explicit TWin32OptionsDialog(HINSTANCE instance);
    TWin32OptionsDialog(const TWin32OptionsDialog&) = delete;
    TWin32OptionsDialog& operator=(const TWin32OptionsDialog&) = delete;

    // Runs form.FormShow() (through runEvent), shows the dialog modally, mirrors the controls
    // both ways, and returns when OK (SpdBtnOK1Click) or Cancel (SpdBtnCancelClick) closed it.
    // Throws std::runtime_error("Cannot make a visible window modal") when called while it is
    // already open.
    TModalResult ShowModal(TFormOptions& form,
                           const std::function<void(const std::function<void()>&)>& runEvent);

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Create();
    void ArrangeSeconds();
    // Greys what a policy fixed.
    void ShowPolicies();
    // Shows what the form holds.
    void Mirror();
    void Run(const std::function<void()>& event);

    HINSTANCE instance_;
    HWND wnd_ = nullptr;
    TDpiLayout layout_;
    HWND radio_[3] = {};
    HWND labelCheck_ = nullptr;
    HWND labelSec_ = nullptr;
    HWND editMonitorTimeout_ = nullptr;
    HWND upDown_ = nullptr;
    HWND checkBoxAutoStart_ = nullptr;
    HWND labelLanguage_ = nullptr;
    HWND comboLanguage_ = nullptr;
    // What an administrator fixed: the note and the settings that have no control of their own.
    HWND policyNote_ = nullptr;
    HWND policyBoxes_[3] = {};
    int policyHeight_ = 0;  // the room they take above OK, at 96 DPI
    HWND okButton_ = nullptr;
    HWND cancelButton_ = nullptr;
    TFormOptions* form_ = nullptr;
    const std::function<void(const std::function<void()>&)>* runEvent_ = nullptr;
};

}  // namespace vellomar::win32
