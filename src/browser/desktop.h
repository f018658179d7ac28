#pragma once
// Exactly the desktop operations the monitor uses, in portable terms. The Windows layer
// implements them over user32/kernel32; src/sim has a simulated desktop for tests and
// benchmarks. Method names differ from the Win32 ones so that <windows.h> macros never touch
// them.
#include <cstdint>
#include <string>
#include <vector>

#include "support/geometry.h"

namespace vellomar {

// A window handle as a 32-bit value; 0 is no window.
using HWnd = uint32_t;

struct TProcessEntry {
    uint32_t ProcessId = 0;
    std::string ExeFile;  // a bare file name, or a full path on systems that give paths
};

constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;

// Window style bits that tell a browser's own window from its menus, bubbles and
// picture-in-picture windows (the values of the Windows headers).
constexpr uint32_t kWsCaption = 0x00C00000;  // title bar: border and dialog frame together
constexpr uint32_t kWsOverlappedWindow = 0x00CF0000;
constexpr uint32_t kWsPopup = 0x80000000;
constexpr uint32_t kWsExTopmost = 0x00000008;
constexpr uint32_t kWsExToolWindow = 0x00000080;

// How long a text read of another program's control may take, in milliseconds.
constexpr uint32_t kTextReadTimeoutMs = 250;
// Room for WM_GETTEXT, terminating zero included.
constexpr uint32_t kTextReadRoom = 255;

class TDesktop {
public:
    virtual ~TDesktop() = default;

    // The next direct child of parent (0 = the desktop) after childAfter (0 = the first), in
    // Z-order, topmost first; only children of className when it is not null. 0 when none is
    // left.
    virtual HWnd FindChild(HWnd parent, HWnd childAfter, const char* className) = 0;
    // The class name, at most 254 characters; '' for an invalid window. Reuses out's storage.
    virtual void ClassName(HWnd wnd, std::string& out) = 0;
    // The owning process's id; 0 for an invalid window.
    virtual uint32_t ProcessIdOf(HWnd wnd) = 0;
    // The caption; '' when there is none or the window is invalid. Reuses out's storage.
    virtual void WindowText(HWnd wnd, std::string& out) = 0;
    // WM_GETTEXT with kTextReadRoom, abort-if-hung and kTextReadTimeoutMs: true and the text
    // on success; false for an invalid, hung or slow window, never a longer wait.
    virtual bool ReadTextTimeout(HWnd wnd, std::string& out) = 0;
    // False for 0 or an invalid window.
    virtual bool IsVisible(HWnd wnd) = 0;
    // The outer rectangle in screen pixels; false when it cannot be read.
    virtual bool WindowRect(HWnd wnd, TRect& out) = 0;
    // The window's style and extended style bits; 0 for an invalid window.
    virtual uint32_t WindowStyle(HWnd wnd) = 0;
    virtual uint32_t WindowExStyle(HWnd wnd) = 0;
    // The owner of a top-level window; 0 when it has none or is invalid.
    virtual HWnd OwnerOf(HWnd wnd) = 0;
    // May be 0.
    virtual HWnd ForegroundWindow() = 0;
    // The parent, or for a top-level pop-up window its owner; 0 at the top.
    virtual HWnd ParentOf(HWnd wnd) = 0;
    // Width of the primary screen in pixels.
    virtual int32_t ScreenWidth() = 0;
    // Queues WM_CLOSE with both parameters 0; no waiting, no result.
    virtual void PostCloseRequest(HWnd wnd) = 0;
    // Negative while the key is down.
    virtual int16_t AsyncKeyState(int virtualKey) = 0;
    // One entry per running process, in snapshot order. False, with out empty, when no
    // snapshot can be taken.
    virtual bool TakeProcessSnapshot(std::vector<TProcessEntry>& out) = 0;
    // The full path of the program file of the window's process, for starting it again; ""
    // when it cannot be known.
    virtual std::string ProgramFileOf(HWnd wnd) {
        (void)wnd;
        return std::string();
    }
};

}  // namespace vellomar
