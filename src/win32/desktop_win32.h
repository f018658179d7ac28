#pragma once
// The real desktop: the operations of browser/desktop.h over user32 and kernel32, in their
// wide forms, with every text turned into UTF-8 here. Handles cross the boundary as 32-bit values,
// sign-extended as Windows does between 32- and 64-bit processes.
#include <string>
#include <vector>

#include "browser/desktop.h"

namespace vellomar::win32 {

class TWin32Desktop : public TDesktop {
public:
    HWnd FindChild(HWnd parent, HWnd childAfter, const char* className) override;
    void ClassName(HWnd wnd, std::string& out) override;
    uint32_t ProcessIdOf(HWnd wnd) override;
    void WindowText(HWnd wnd, std::string& out) override;
    bool ReadTextTimeout(HWnd wnd, std::string& out) override;
    bool IsVisible(HWnd wnd) override;
    bool WindowRect(HWnd wnd, TRect& out) override;
    uint32_t WindowStyle(HWnd wnd) override;
    uint32_t WindowExStyle(HWnd wnd) override;
    HWnd OwnerOf(HWnd wnd) override;
    HWnd ForegroundWindow() override;
    HWnd ParentOf(HWnd wnd) override;
    int32_t ScreenWidth() override;
    void PostCloseRequest(HWnd wnd) override;
    int16_t AsyncKeyState(int virtualKey) override;
    bool TakeProcessSnapshot(std::vector<TProcessEntry>& out) override;
    std::string ProgramFileOf(HWnd wnd) override;

private:
    // Top-level windows are walked in one snapshot taken when a walk starts: FindWindowEx goes
    // on from the window it stopped at, so a window that moves in the Z order meanwhile (a
    // browser bringing up its new windows) could be skipped and seem closed for one scan.
    HWnd NextTopLevel(HWnd after);
    std::vector<HWnd> topLevel_;
    size_t walkPos_ = 0;
    // The caption as Windows gives it, before it becomes UTF-8.
    std::wstring wideText_;
};

}  // namespace vellomar::win32
