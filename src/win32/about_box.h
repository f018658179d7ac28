#pragma once
// The about box: shows TFormAbout and hands its clicks to it.
#include <windows.h>

#include <functional>
#include <stdexcept>

#include "support/about.h"
#include "support/shell.h"
#include "win32/modal_window.h"

namespace vellomar::win32 {

class TWin32AboutBox {
public:
    TWin32AboutBox(HINSTANCE instance, TShell& shell);
    TWin32AboutBox(const TWin32AboutBox&) = delete;
    TWin32AboutBox& operator=(const TWin32AboutBox&) = delete;

    // form was FormCreate'd at start-up. Modal until OK or Esc; throws
    // std::runtime_error("Cannot make a visible window modal") while it is open already.
    void ShowModal(TFormAbout& form,
                   const std::function<void(const std::function<void()>&)>& runEvent);

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Create(HWND owner);
    // The panel's two labels: the address as wide as its text, the notice in the rest.
    void ArrangePanel();
    void Run(const std::function<void()>& event);

    HINSTANCE instance_;
    TShell& shell_;
    HWND wnd_ = nullptr;
    HWND label1_ = nullptr;
    HWND memo1_ = nullptr;
    HWND label2_ = nullptr;
    HWND labelURL_ = nullptr;
    TDpiLayout layout_;
    int titleFont_ = 0;
    int memoFont_ = 0;
    int panelFont_ = 0;
    int linkFont_ = 0;
    bool closed_ = false;
    TFormAbout* form_ = nullptr;
    const std::function<void(const std::function<void()>&)>* runEvent_ = nullptr;
};

}  // namespace vellomar::win32
