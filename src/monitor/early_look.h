#pragma once
// The system announces a new top-level window the moment it exists, before it is painted. The
// monitor then looks at the windows announced at once and a few times more while their titles
// and addresses settle, instead of waiting for its next tick; the tick stays for everything
// else. A window is served so only in its first moments and in those of its first showing and
// first renaming: a window that renames itself in a loop is left to the tick, however often the
// system announces it. This keeps the windows announced and when each is due; the main form
// does the looking.
#include <array>
#include <cstdint>
#include <vector>

#include "browser/desktop.h"

namespace vellomar {

// When an announced window is looked at, in milliseconds after its announcement.
constexpr std::array<int32_t, 4> kEarlyLookDelaysMs{0, 10, 30, 60};
// A new window of today's browsers whose verdict waits for its first address is looked at this
// often while it waits, for at most kAddressLookSpanMs; the tick goes on after that.
constexpr int32_t kAddressLookPeriodMs = 10;
constexpr int32_t kAddressLookSpanMs = 1000;
// A window of a browser's class that is not yet shown or named as a page (Wine announces the
// creation alone) is looked at this often until the last of kEarlyLookDelaysMs: it is judged
// within this long of being shown, not at the next step.
constexpr int32_t kBecomingLookPeriodMs = 10;
// At most this many announced windows wait for their looks; more in one storm are left to the
// tick.
constexpr int32_t kMaxEarlyLookWindows = 32;
// The windows served lately are remembered, at most this many, each until it has not been
// announced for kServedForgetMs (a handle is reused once its window is gone; a creation
// announced for a known handle is a new window anyway).
constexpr int32_t kMaxServedWindows = 256;
constexpr int32_t kServedForgetMs = 5000;

// What the system announced of a window.
enum class TWindowChange { Created, Shown, Renamed };

// What a look found a window to need.
enum class TLookAgain {
    No,          // judged, closed, gone, or no browser's window: no more looks
    Scheduled,   // the next of kEarlyLookDelaysMs
    Becoming,    // every kBecomingLookPeriodMs until the last of kEarlyLookDelaysMs
    ForAddress,  // every kAddressLookPeriodMs while it waits for its first address
};

class TEarlyLooks {
public:
    TEarlyLooks();

    // A top-level window was created, shown or renamed. Its creation, its first showing and
    // its first renaming each start its looks at kEarlyLookDelaysMs; any other announcement
    // makes it due at once while those last, and is let go after. True when a look must be
    // asked for: none is asked for and not yet begun, so that a storm of announcements costs
    // one look.
    bool Announce(HWnd wnd, TWindowChange change, int64_t nowMs);
    // The address wnd waits for has come: it is due at once. True when the caller must look
    // now: wnd waits for its address, and no look is asked for and not yet begun.
    bool Answered(HWnd wnd, int64_t nowMs);

    // A look begins: the windows due for it, in the order announced (reused storage).
    const std::vector<HWnd>& BeginLook(int64_t nowMs);
    // What the look found for one of the windows it was given.
    void Looked(HWnd wnd, TLookAgain again);
    // Ends the look: the milliseconds until the next one is due, -1 when no window waits.
    int32_t EndLook(int64_t nowMs);
    // Forgets every window announced (no early look before the first tick).
    void Clear();

    int32_t Waiting() const { return static_cast<int32_t>(windows_.size()); }
    int32_t Served() const { return static_cast<int32_t>(served_.size()); }
    // Announcements not kept because kMaxEarlyLookWindows were waiting.
    int64_t Dropped() const { return dropped_; }

private:
    struct TWindow {
        HWnd Wnd = 0;
        int64_t AnnouncedMs = 0;
        int64_t DueMs = 0;
        TLookAgain Again = TLookAgain::Scheduled;
    };
    // A window served lately: when its looks last started, and which changes started them.
    struct TServed {
        HWnd Wnd = 0;
        int64_t StartMs = 0;
        int64_t LastMs = 0;  // its last announcement
        bool Shown = false;
        bool Renamed = false;
    };
    // The record of wnd, new or started again for a new window; the start of its looks is now
    // when this announcement starts them.
    TServed& Serve(HWnd wnd, TWindowChange change, int64_t nowMs, bool& starts);

    std::vector<TWindow> windows_;
    std::vector<TServed> served_;
    std::vector<HWnd> due_;
    bool asked_ = false;
    int64_t dropped_ = 0;
};

}  // namespace vellomar
