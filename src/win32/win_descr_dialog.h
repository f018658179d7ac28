#pragma once
// "Browser Window Description": the modal dialog in which a title and a URL are typed.
#include <windows.h>

#include "lists/frame_win_descr.h"
#include "win32/dpi_scale.h"

namespace vellomar::win32 {

class TWin32FormWinDescr : public TFormWinDescr {
public:
    explicit TWin32FormWinDescr(HINSTANCE instance);

protected:
    TModalResult ShowModal() override;

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    void Create(HWND owner);
    void Finish(TModalResult result);

    HINSTANCE instance_;
    HWND wnd_ = nullptr;
    TDpiLayout layout_;
    HWND editCaption_ = nullptr;
    HWND editURL_ = nullptr;
    TModalResult result_ = TModalResult::None;
};

}  // namespace vellomar::win32
