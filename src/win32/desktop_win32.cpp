#include "win32/desktop_win32.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "win32/tab_pipe.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

HWND ToHwnd(HWnd wnd) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(wnd)));
}

HWnd FromHwnd(HWND wnd) {
    return static_cast<HWnd>(reinterpret_cast<uintptr_t>(wnd));
}

BOOL CALLBACK CollectWindow(HWND wnd, LPARAM list) {
    reinterpret_cast<std::vector<HWnd>*>(list)->push_back(FromHwnd(wnd));
    return TRUE;
}

// HWND_BROADCAST as a 32-bit value. No real window has it; a message sent or posted to it
// would go to every top-level window of the desktop, so the adapter never lets one through.
constexpr HWnd kBroadcast = 0xFFFF;

// The wide entry, whatever UNICODE says: the walk functions below are the wide ones.
using TProcessEntryW = tagPROCESSENTRY32W;

// The tool-help functions, found by name in kernel32 at first use; systems without them
// give no snapshot.
struct TToolHelp {
    using TCreateSnapshot = HANDLE(WINAPI*)(DWORD, DWORD);
    using TProcessWalk = BOOL(WINAPI*)(HANDLE, TProcessEntryW*);

    TCreateSnapshot CreateSnapshot = nullptr;
    TProcessWalk First = nullptr;
    TProcessWalk Next = nullptr;

    TToolHelp() {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        if (kernel == nullptr)
            return;
        // The wide entry points, so that a program's name in any script comes through whole.
        CreateSnapshot = reinterpret_cast<TCreateSnapshot>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "CreateToolhelp32Snapshot")));
        First = reinterpret_cast<TProcessWalk>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "Process32FirstW")));
        Next = reinterpret_cast<TProcessWalk>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "Process32NextW")));
    }
    bool Available() const { return CreateSnapshot && First && Next; }
};

const TToolHelp& ToolHelp() {
    static const TToolHelp toolHelp;
    return toolHelp;
}

// Owns a kernel handle; closed in the destructor, never copied.
class TSnapshotHandle {
public:
    explicit TSnapshotHandle(HANDLE handle) : handle_(handle) {}
    ~TSnapshotHandle() {
        if (Valid())
            CloseHandle(handle_);
    }
    TSnapshotHandle(const TSnapshotHandle&) = delete;
    TSnapshotHandle& operator=(const TSnapshotHandle&) = delete;

    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

#if !defined(_WIN64)
static_assert(sizeof(TProcessEntryW) == 556, "the wide process entry of 32-bit Windows");
#endif

}  // namespace

HWnd TWin32Desktop::NextTopLevel(HWnd after) {
    if (after == 0) {
        topLevel_.clear();  // keeps its capacity: a steady walk allocates nothing
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&topLevel_));
        walkPos_ = 0;
    } else if (walkPos_ < topLevel_.size() && topLevel_[walkPos_] == after) {
        ++walkPos_;
    } else {
        auto it = std::find(topLevel_.begin(), topLevel_.end(), after);
        if (it == topLevel_.end())  // not a walk of ours: ask the system
            return FromHwnd(FindWindowExA(nullptr, ToHwnd(after), nullptr, nullptr));
        walkPos_ = static_cast<size_t>(it - topLevel_.begin()) + 1;
    }
    return walkPos_ < topLevel_.size() ? topLevel_[walkPos_] : 0;
}

HWnd TWin32Desktop::FindChild(HWnd parent, HWnd childAfter, const char* className) {
    if (parent == 0 && className == nullptr)
        return NextTopLevel(childAfter);
    return FromHwnd(FindWindowExA(parent ? ToHwnd(parent) : nullptr,
                                  childAfter ? ToHwnd(childAfter) : nullptr, className, nullptr));
}

void TWin32Desktop::ClassName(HWnd wnd, std::string& out) {
    wchar_t name[255];
    int n = wnd ? GetClassNameW(ToHwnd(wnd), name, static_cast<int>(std::size(name))) : 0;
    AssignUtf8FromWide(name, n > 0 ? static_cast<size_t>(n) : 0, out);
}

uint32_t TWin32Desktop::ProcessIdOf(HWnd wnd) {
    DWORD processId = 0;
    if (wnd == 0 || GetWindowThreadProcessId(ToHwnd(wnd), &processId) == 0)
        return 0;
    return processId;
}

void TWin32Desktop::WindowText(HWnd wnd, std::string& out) {
    int length = wnd ? GetWindowTextLengthW(ToHwnd(wnd)) : 0;
    if (length <= 0) {
        out.clear();
        return;
    }
    // Room for length + 2: the caption may have grown a little since its length was asked.
    // The buffer keeps its capacity, so a steady tick allocates nothing here.
    wideText_.resize(static_cast<size_t>(length) + 2);
    int n = GetWindowTextW(ToHwnd(wnd), wideText_.data(), length + 2);
    size_t units = n > 0 ? wcsnlen(wideText_.data(), static_cast<size_t>(n)) : 0;
    AssignUtf8FromWide(wideText_.data(), units, out);
}

bool TWin32Desktop::ReadTextTimeout(HWnd wnd, std::string& out) {
    out.clear();
    if (wnd == 0 || wnd == kBroadcast)
        return false;
    wchar_t text[kTextReadRoom] = {};
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(ToHwnd(wnd), WM_GETTEXT, kTextReadRoom, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, kTextReadTimeoutMs, &copied) == 0)
        return false;
    // The count comes from the other program: never trust it beyond our buffer or its zero.
    size_t limit = copied < kTextReadRoom - 1 ? static_cast<size_t>(copied) : kTextReadRoom - 1;
    AssignUtf8FromWide(text, wcsnlen(text, limit), out);
    return true;
}

bool TWin32Desktop::IsVisible(HWnd wnd) {
    return wnd != 0 && IsWindowVisible(ToHwnd(wnd)) != FALSE;
}

bool TWin32Desktop::WindowRect(HWnd wnd, TRect& out) {
    RECT r;
    if (wnd == 0 || !GetWindowRect(ToHwnd(wnd), &r))
        return false;
    out = {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
           static_cast<int32_t>(r.bottom)};
    return true;
}

uint32_t TWin32Desktop::WindowStyle(HWnd wnd) {
    return wnd ? static_cast<uint32_t>(GetWindowLongA(ToHwnd(wnd), GWL_STYLE)) : 0;
}

uint32_t TWin32Desktop::WindowExStyle(HWnd wnd) {
    return wnd ? static_cast<uint32_t>(GetWindowLongA(ToHwnd(wnd), GWL_EXSTYLE)) : 0;
}

HWnd TWin32Desktop::OwnerOf(HWnd wnd) {
    return wnd ? FromHwnd(GetWindow(ToHwnd(wnd), GW_OWNER)) : 0;
}

HWnd TWin32Desktop::ForegroundWindow() {
    return FromHwnd(GetForegroundWindow());
}

HWnd TWin32Desktop::ParentOf(HWnd wnd) {
    return wnd ? FromHwnd(GetParent(ToHwnd(wnd))) : 0;
}

int32_t TWin32Desktop::ScreenWidth() {
    return GetSystemMetrics(SM_CXSCREEN);
}

void TWin32Desktop::PostCloseRequest(HWnd wnd) {
    if (wnd != 0 && wnd != kBroadcast)
        PostMessageA(ToHwnd(wnd), WM_CLOSE, 0, 0);
}

int16_t TWin32Desktop::AsyncKeyState(int virtualKey) {
    return GetAsyncKeyState(virtualKey);
}

bool TWin32Desktop::TakeProcessSnapshot(std::vector<TProcessEntry>& out) {
    out.clear();
    const TToolHelp& toolHelp = ToolHelp();
    if (!toolHelp.Available())
        return false;
    TSnapshotHandle snapshot(toolHelp.CreateSnapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid())
        return false;
    TProcessEntryW entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = toolHelp.First(snapshot.Get(), &entry); more;
         more = toolHelp.Next(snapshot.Get(), &entry)) {
        const size_t length = wcsnlen(entry.szExeFile, std::size(entry.szExeFile));
        out.push_back(
            {static_cast<uint32_t>(entry.th32ProcessID), Utf8FromWide(entry.szExeFile, length)});
    }
    return true;
}

std::string TWin32Desktop::ProgramFileOf(HWnd wnd) {
    const uint32_t pid = ProcessIdOf(wnd);
    return pid == 0 ? std::string() : ProcessImagePath(pid);
}

}  // namespace vellomar::win32
