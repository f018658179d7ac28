#pragma once
// The system's announcements of new top-level windows of other programs (SetWinEventHook, out
// of context: no code of ours runs in their processes). Each announcement is handed to the
// monitor, which says when to post the message that asks for an early look.
#include <windows.h>

#include <functional>

#include "browser/desktop.h"
#include "monitor/early_look.h"

namespace vellomar::win32 {

class TWindowEvents {
public:
    // announce: a top-level window was created, shown or renamed (which of them); true when
    // the caller must ask for an early look. Only one instance may be hooked at a time.
    explicit TWindowEvents(std::function<bool(HWnd, TWindowChange)> announce, HWND target,
                           UINT message);
    ~TWindowEvents();
    TWindowEvents(const TWindowEvents&) = delete;
    TWindowEvents& operator=(const TWindowEvents&) = delete;

private:
    static void CALLBACK EventProc(HWINEVENTHOOK hook, DWORD event, HWND wnd, LONG idObject,
                                   LONG idChild, DWORD thread, DWORD time) noexcept;
    std::function<bool(HWnd, TWindowChange)> announce_;
    HWND target_;
    UINT message_;
    HWINEVENTHOOK hooks_[3] = {};
};

}  // namespace vellomar::win32
