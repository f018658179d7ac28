#include "sim/sim_desktop.h"

#include <algorithm>
#include <stdexcept>

namespace vellomar::sim {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

uint64_t TDesktopCalls::Total() const {
    return FindChild + ClassName + ProcessIdOf + WindowText + ReadTextTimeout + IsVisible +
           WindowRect + WindowStyle + WindowExStyle + OwnerOf + ForegroundWindow + ParentOf +
           ScreenWidth + PostCloseRequest + AsyncKeyState + TakeProcessSnapshot;
}

TSimDesktop::TSimDesktop() = default;

TSimDesktop::TWindow* TSimDesktop::Find(HWnd wnd) {
    if (wnd < kFirstHandle || (wnd - kFirstHandle) % kHandleStep != 0)
        return nullptr;
    size_t slot = (wnd - kFirstHandle) / kHandleStep;
    if (slot >= windows_.size() || !windows_[slot].Alive)
        return nullptr;
    return &windows_[slot];
}

const TSimDesktop::TWindow* TSimDesktop::Find(HWnd wnd) const {
    return const_cast<TSimDesktop*>(this)->Find(wnd);
}

TSimDesktop::TWindow& TSimDesktop::Get(HWnd wnd) {
    TWindow* w = Find(wnd);
    if (w == nullptr)
        throw std::invalid_argument("no such simulated window");
    return *w;
}

bool TSimDesktop::Exists(HWnd wnd) const {
    return Find(wnd) != nullptr;
}

TSimDesktop::TSiblings& TSimDesktop::SiblingsOf(HWnd parent) {
    if (parent == 0)
        return topLevel_;
    return Get(parent).Children;
}

void TSimDesktop::Link(HWnd wnd, bool atTop) {
    TWindow& w = Get(wnd);
    TSiblings& list = SiblingsOf(w.Parent);
    if (list.First == 0) {
        list.First = list.Last = wnd;
        w.Prev = w.Next = 0;
    } else if (atTop) {
        w.Prev = 0;
        w.Next = list.First;
        Get(list.First).Prev = wnd;
        list.First = wnd;
    } else {
        w.Next = 0;
        w.Prev = list.Last;
        Get(list.Last).Next = wnd;
        list.Last = wnd;
    }
}

void TSimDesktop::Unlink(HWnd wnd) {
    TWindow& w = Get(wnd);
    TSiblings& list = SiblingsOf(w.Parent);
    if (w.Prev != 0)
        Get(w.Prev).Next = w.Next;
    else
        list.First = w.Next;
    if (w.Next != 0)
        Get(w.Next).Prev = w.Prev;
    else
        list.Last = w.Prev;
    w.Prev = w.Next = 0;
}

HWnd TSimDesktop::AddWindow(const TWindowSpec& spec) {
    uint32_t processId = spec.ProcessId;
    if (spec.Parent != 0) {
        const TWindow* parent = Find(spec.Parent);
        if (parent == nullptr)
            throw std::invalid_argument("the parent window does not exist");
        if (processId == 0)
            processId = parent->ProcessId;
    }
    HWnd handle = spec.Handle;
    size_t slot;
    if (handle == 0) {
        slot = windows_.size();
        windows_.emplace_back();
        handle = kFirstHandle + static_cast<HWnd>(slot) * kHandleStep;
    } else {
        if (handle < kFirstHandle || (handle - kFirstHandle) % kHandleStep != 0)
            throw std::invalid_argument("not a handle of the simulated desktop");
        slot = (handle - kFirstHandle) / kHandleStep;
        if (slot >= windows_.size())
            throw std::invalid_argument("a handle can only be re-used after it was given");
        if (windows_[slot].Alive)
            throw std::invalid_argument("the handle is in use");
    }
    TWindow& w = windows_[slot];
    w = TWindow{};
    w.Alive = true;
    w.Parent = spec.Parent;
    w.Owner = spec.Owner;
    w.Class = spec.Class;
    w.Text = spec.Text;
    w.ProcessId = processId;
    w.Visible = spec.Visible;
    w.Rect = spec.Rect;
    w.Style = spec.Style;
    w.ExStyle = spec.ExStyle;
    Link(handle, false);
    return handle;
}

HWnd TSimDesktop::AddTopLevel(uint32_t processId, const std::string& className,
                              const std::string& text, TRect rect, bool visible) {
    TWindowSpec spec;
    spec.Class = className;
    spec.Text = text;
    spec.ProcessId = processId;
    spec.Rect = rect;
    spec.Visible = visible;
    return AddWindow(spec);
}

HWnd TSimDesktop::AddChild(HWnd parent, const std::string& className, const std::string& text,
                           bool visible) {
    TWindowSpec spec;
    spec.Parent = parent;
    spec.Class = className;
    spec.Text = text;
    spec.Visible = visible;
    return AddWindow(spec);
}

void TSimDesktop::RemoveWindow(HWnd wnd) {
    TWindow* w = Find(wnd);
    if (w == nullptr)
        return;
    while (w->Children.First != 0) {
        RemoveWindow(w->Children.First);
    }
    Unlink(wnd);
    if (foreground_ == wnd)
        foreground_ = 0;
    Find(wnd)->Alive = false;
}

void TSimDesktop::BringToTop(HWnd wnd) {
    Get(wnd);
    Unlink(wnd);
    Link(wnd, true);
}

void TSimDesktop::SetText(HWnd wnd, const std::string& text) {
    Get(wnd).Text = text;
}
void TSimDesktop::SetVisible(HWnd wnd, bool visible) {
    Get(wnd).Visible = visible;
}

void TSimDesktop::SetRect(HWnd wnd, TRect rect) {
    TWindow& w = Get(wnd);
    w.Rect = rect;
    w.RectReadable = true;
}

void TSimDesktop::SetRectUnreadable(HWnd wnd) {
    Get(wnd).RectReadable = false;
}
void TSimDesktop::SetTextRead(HWnd wnd, TTextRead mode) {
    Get(wnd).Read = mode;
}

void TSimDesktop::SetStyle(HWnd wnd, uint32_t style, uint32_t exStyle) {
    TWindow& w = Get(wnd);
    w.Style = style;
    w.ExStyle = exStyle;
}

void TSimDesktop::SetOwner(HWnd wnd, HWnd owner) {
    Get(wnd).Owner = owner;
}

void TSimDesktop::SetForeground(HWnd wnd) {
    if (wnd != 0)
        Get(wnd);
    foreground_ = wnd;
}

void TSimDesktop::SetKeyDown(int virtualKey, bool down) {
    auto it = std::find(keysDown_.begin(), keysDown_.end(), virtualKey);
    if (down && it == keysDown_.end())
        keysDown_.push_back(virtualKey);
    else if (!down && it != keysDown_.end())
        keysDown_.erase(it);
}

void TSimDesktop::AddProcess(uint32_t processId, const std::string& exeFile) {
    processes_.push_back({processId, exeFile});
}

void TSimDesktop::RemoveProcess(uint32_t processId) {
    std::erase_if(processes_,
                  [processId](const TProcessEntry& p) { return p.ProcessId == processId; });
}

HWnd TSimDesktop::FindChild(HWnd parent, HWnd childAfter, const char* className) {
    ++calls_.FindChild;
    HWnd next;
    if (childAfter == 0) {
        if (parent == 0) {
            next = topLevel_.First;
        } else {
            const TWindow* p = Find(parent);
            if (p == nullptr)
                return 0;
            next = p->Children.First;
        }
    } else {
        const TWindow* after = Find(childAfter);
        if (after == nullptr || after->Parent != parent)
            return 0;
        next = after->Next;
    }
    while (next != 0) {
        const TWindow& w = *Find(next);
        if (className == nullptr || EqualsIgnoringCase(w.Class, className)) {
            if (next == removeWhenFound_) {
                removeWhenFound_ = 0;
                RemoveWindow(next);
            }
            return next;
        }
        next = w.Next;
    }
    return 0;
}

void TSimDesktop::ClassName(HWnd wnd, std::string& out) {
    ++calls_.ClassName;
    const TWindow* w = Find(wnd);
    if (w == nullptr) {
        out.clear();
        return;
    }
    out.assign(w->Class, 0, kTextReadRoom - 1);
}

uint32_t TSimDesktop::ProcessIdOf(HWnd wnd) {
    ++calls_.ProcessIdOf;
    const TWindow* w = Find(wnd);
    return w == nullptr ? 0 : w->ProcessId;
}

void TSimDesktop::WindowText(HWnd wnd, std::string& out) {
    ++calls_.WindowText;
    const TWindow* w = Find(wnd);
    if (w == nullptr) {
        out.clear();
        return;
    }
    out.assign(w->Text);
}

bool TSimDesktop::ReadTextTimeout(HWnd wnd, std::string& out) {
    ++calls_.ReadTextTimeout;
    out.clear();
    const TWindow* w = Find(wnd);
    if (w == nullptr)
        return false;
    switch (w->Read) {
        case TTextRead::Answers:
            out.assign(w->Text, 0, kTextReadRoom - 1);
            return true;
        case TTextRead::Fails:
            return false;
        case TTextRead::Hangs:
            waitMs_ += kTextReadTimeoutMs;
            return false;
    }
    return false;
}

bool TSimDesktop::IsVisible(HWnd wnd) {
    ++calls_.IsVisible;
    // Like Windows: visible only when the window and every ancestor have the visible style.
    for (const TWindow* w = Find(wnd); w != nullptr; w = Find(w->Parent)) {
        if (!w->Visible)
            return false;
        if (w->Parent == 0)
            return true;
    }
    return false;
}

bool TSimDesktop::WindowRect(HWnd wnd, TRect& out) {
    ++calls_.WindowRect;
    const TWindow* w = Find(wnd);
    if (w == nullptr || !w->RectReadable)
        return false;
    out = w->Rect;
    return true;
}

uint32_t TSimDesktop::WindowStyle(HWnd wnd) {
    ++calls_.WindowStyle;
    const TWindow* w = Find(wnd);
    return w == nullptr ? 0 : w->Style;
}

uint32_t TSimDesktop::WindowExStyle(HWnd wnd) {
    ++calls_.WindowExStyle;
    const TWindow* w = Find(wnd);
    return w == nullptr ? 0 : w->ExStyle;
}

HWnd TSimDesktop::OwnerOf(HWnd wnd) {
    ++calls_.OwnerOf;
    const TWindow* w = Find(wnd);
    if (w == nullptr || w->Parent != 0)
        return 0;
    return Find(w->Owner) != nullptr ? w->Owner : 0;
}

HWnd TSimDesktop::ForegroundWindow() {
    ++calls_.ForegroundWindow;
    return foreground_;
}

HWnd TSimDesktop::ParentOf(HWnd wnd) {
    ++calls_.ParentOf;
    const TWindow* w = Find(wnd);
    if (w == nullptr)
        return 0;
    if (w->Parent != 0)
        return w->Parent;
    return Find(w->Owner) != nullptr ? w->Owner : 0;
}

int32_t TSimDesktop::ScreenWidth() {
    ++calls_.ScreenWidth;
    return screenWidth_;
}

void TSimDesktop::PostCloseRequest(HWnd wnd) {
    ++calls_.PostCloseRequest;
    closeRequests_.push_back(wnd);
}

int16_t TSimDesktop::AsyncKeyState(int virtualKey) {
    ++calls_.AsyncKeyState;
    bool down = std::find(keysDown_.begin(), keysDown_.end(), virtualKey) != keysDown_.end();
    return down ? static_cast<int16_t>(-32768) : static_cast<int16_t>(0);
}

bool TSimDesktop::TakeProcessSnapshot(std::vector<TProcessEntry>& out) {
    ++calls_.TakeProcessSnapshot;
    if (!snapshotAvailable_) {
        out.clear();
        return false;
    }
    // Resize and assign rather than clear and append: the caller's strings keep their room.
    out.resize(processes_.size());
    for (size_t i = 0; i < processes_.size(); ++i) {
        out[i].ProcessId = processes_[i].ProcessId;
        out[i].ExeFile.assign(processes_[i].ExeFile);
    }
    return true;
}

std::string TSimDesktop::ProgramFileOf(HWnd wnd) {
    const TWindow* w = Find(wnd);
    if (w == nullptr)
        return std::string();
    for (const TProcessEntry& p : processes_)
        if (p.ProcessId == w->ProcessId)
            return p.ExeFile;
    return std::string();
}

}  // namespace vellomar::sim
