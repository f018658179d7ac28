#include "win32/window_events.h"

#include <exception>
#include <iterator>
#include <utility>

namespace vellomar::win32 {

namespace {

// The hook procedure has no context of its own; the one hooked instance is kept here.
TWindowEvents* hooked = nullptr;

}  // namespace

TWindowEvents::TWindowEvents(std::function<bool(HWnd, TWindowChange)> announce, HWND target,
                             UINT message)
    : announce_(std::move(announce)), target_(target), message_(message) {
    if (hooked != nullptr)
        return;
    hooked = this;
    const DWORD flags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
    // One range per kind used, so that no other event (destruction, focus, selection,
    // location, value) is ever sent to us. Wine delivers only the creation across processes;
    // the tick covers what it does not send.
    const DWORD events[] = {EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, EVENT_OBJECT_NAMECHANGE};
    static_assert(std::size(events) == sizeof(hooks_) / sizeof(hooks_[0]));
    for (size_t i = 0; i < std::size(events); ++i)
        hooks_[i] = SetWinEventHook(events[i], events[i], nullptr, EventProc, 0, 0, flags);
}

TWindowEvents::~TWindowEvents() {
    for (HWINEVENTHOOK hook : hooks_) {
        if (hook != nullptr)
            UnhookWinEvent(hook);
    }
    if (hooked == this)
        hooked = nullptr;
}

void CALLBACK TWindowEvents::EventProc(HWINEVENTHOOK, DWORD event, HWND wnd, LONG idObject,
                                       LONG idChild, DWORD, DWORD) noexcept {
    if (hooked == nullptr || wnd == nullptr || idObject != OBJID_WINDOW || idChild != CHILDID_SELF)
        return;
    TWindowChange change = TWindowChange::Created;
    if (event == EVENT_OBJECT_SHOW)
        change = TWindowChange::Shown;
    else if (event == EVENT_OBJECT_NAMECHANGE)
        change = TWindowChange::Renamed;
    else if (event != EVENT_OBJECT_CREATE)
        return;
    // Top-level windows only: menus, controls and a page's own windows are not browsers.
    if (GetAncestor(wnd, GA_PARENT) != GetDesktopWindow())
        return;
    try {
        if (hooked->announce_(static_cast<HWnd>(reinterpret_cast<uintptr_t>(wnd)), change))
            PostMessageW(hooked->target_, hooked->message_, 0, 0);
    } catch (const std::exception&) {
        // Nothing to tell: the tick sees the window anyway.
    }
}

}  // namespace vellomar::win32
