#pragma once
// A simulated desktop for tests and benchmarks: a Z-ordered tree of windows with class, text,
// owning process, visibility and rectangle; processes with executable names; a foreground
// window; key states; and a record of what was asked of it. Reads allocate nothing beyond the
// room of the caller's reused strings.
#include <cstdint>
#include <string>
#include <vector>

#include "browser/desktop.h"

namespace vellomar::sim {

// How a window answers a text read (WM_GETTEXT with a time-out).
enum class TTextRead {
    Answers,  // gives its text at once
    Fails,    // the read fails at once (e.g. a window of a process that is gone)
    Hangs,    // does not answer: the read fails after the full time-out
};

struct TWindowSpec {
    HWnd Parent = 0;  // 0: a top-level window
    HWnd Owner = 0;   // for a top-level window: its owner, which ParentOf gives
    std::string Class;
    std::string Text;
    uint32_t ProcessId = 0;  // 0: the parent's process (a top-level window then has none)
    bool Visible = true;
    TRect Rect{0, 0, 800, 600};
    uint32_t Style = kWsOverlappedWindow;
    uint32_t ExStyle = 0;
    HWnd Handle = 0;  // 0: a new handle; otherwise a free handle to re-use
};

// Calls per operation, for the benchmarks and for tests that check what was asked.
struct TDesktopCalls {
    uint64_t FindChild = 0;
    uint64_t ClassName = 0;
    uint64_t ProcessIdOf = 0;
    uint64_t WindowText = 0;
    uint64_t ReadTextTimeout = 0;
    uint64_t IsVisible = 0;
    uint64_t WindowRect = 0;
    uint64_t WindowStyle = 0;
    uint64_t WindowExStyle = 0;
    uint64_t OwnerOf = 0;
    uint64_t ForegroundWindow = 0;
    uint64_t ParentOf = 0;
    uint64_t ScreenWidth = 0;
    uint64_t PostCloseRequest = 0;
    uint64_t AsyncKeyState = 0;
    uint64_t TakeProcessSnapshot = 0;
    uint64_t Total() const;
};

class TSimDesktop : public TDesktop {
public:
    TSimDesktop();

    // --- building the desktop ---
    // Adds a window at the bottom of its parent's Z-order and returns its handle. Throws
    // std::invalid_argument for a parent that does not exist or a handle that is in use.
    HWnd AddWindow(const TWindowSpec& spec);
    // Shorthands: a top-level window of a process; a child of a window.
    HWnd AddTopLevel(uint32_t processId, const std::string& className, const std::string& text = "",
                     TRect rect = {0, 0, 800, 600}, bool visible = true);
    HWnd AddChild(HWnd parent, const std::string& className, const std::string& text = "",
                  bool visible = true);
    // Removes the window and everything below it; its handle becomes free for re-use. A window
    // that is not there is ignored.
    void RemoveWindow(HWnd wnd);
    // Removes the window right after FindChild has returned it, once: a window that goes while
    // a walk holds it, so that the walk cannot continue after it.
    void RemoveWhenFound(HWnd wnd) { removeWhenFound_ = wnd; }
    // Moves the window to the top of its parent's Z-order.
    void BringToTop(HWnd wnd);
    bool Exists(HWnd wnd) const;

    void SetText(HWnd wnd, const std::string& text);
    void SetVisible(HWnd wnd, bool visible);
    void SetRect(HWnd wnd, TRect rect);
    // A rectangle that cannot be read (the read fails).
    void SetRectUnreadable(HWnd wnd);
    void SetTextRead(HWnd wnd, TTextRead mode);
    void SetStyle(HWnd wnd, uint32_t style, uint32_t exStyle);
    // Any window, even one that makes a circle of owners: the code under test must not hang.
    void SetOwner(HWnd wnd, HWnd owner);
    void SetForeground(HWnd wnd);
    void SetScreenWidth(int32_t width) { screenWidth_ = width; }
    void SetKeyDown(int virtualKey, bool down);

    void AddProcess(uint32_t processId, const std::string& exeFile);
    void RemoveProcess(uint32_t processId);
    // False: no snapshot can be taken (as when the tool-help functions are missing).
    void SetSnapshotAvailable(bool available) { snapshotAvailable_ = available; }

    // --- what was asked ---
    const TDesktopCalls& Calls() const { return calls_; }
    void ResetCalls() { calls_ = {}; }
    // Milliseconds that text reads would have waited for windows that do not answer.
    uint64_t SimulatedWaitMs() const { return waitMs_; }
    // Windows that were sent a close request, in order.
    const std::vector<HWnd>& CloseRequests() const { return closeRequests_; }

    // --- TDesktop ---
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
    // The process's ExeFile as AddProcess gave it.
    std::string ProgramFileOf(HWnd wnd) override;

    // The first handle AddWindow gives and the step between handles.
    static constexpr HWnd kFirstHandle = 0x10010;
    static constexpr HWnd kHandleStep = 4;

private:
    // The first (topmost) and last of a list of siblings in Z-order.
    struct TSiblings {
        HWnd First = 0;
        HWnd Last = 0;
    };
    struct TWindow {
        bool Alive = false;
        HWnd Parent = 0;
        HWnd Owner = 0;
        TSiblings Children;
        HWnd Prev = 0;  // sibling above in Z-order
        HWnd Next = 0;  // sibling below
        std::string Class;
        std::string Text;
        uint32_t ProcessId = 0;
        bool Visible = true;
        bool RectReadable = true;
        TRect Rect;
        uint32_t Style = kWsOverlappedWindow;
        uint32_t ExStyle = 0;
        TTextRead Read = TTextRead::Answers;
    };

    TWindow* Find(HWnd wnd);
    const TWindow* Find(HWnd wnd) const;
    TWindow& Get(HWnd wnd);  // throws std::invalid_argument when missing
    TSiblings& SiblingsOf(HWnd parent);
    void Link(HWnd wnd, bool atTop);
    void Unlink(HWnd wnd);

    std::vector<TWindow> windows_;  // by (handle - kFirstHandle) / kHandleStep
    TSiblings topLevel_;
    HWnd foreground_ = 0;
    int32_t screenWidth_ = 1024;
    std::vector<int> keysDown_;
    std::vector<TProcessEntry> processes_;
    bool snapshotAvailable_ = true;
    std::vector<HWnd> closeRequests_;
    HWnd removeWhenFound_ = 0;
    TDesktopCalls calls_;
    uint64_t waitMs_ = 0;
};

}  // namespace vellomar::sim
