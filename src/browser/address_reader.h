#pragma once
// Where the address of a window of today's browsers comes from. Their address bar is drawn by
// the browser itself, not an edit control that WM_GETTEXT could read; it is reached through the
// accessibility interface the browser offers to screen readers (MSAA, IAccessible), on a worker
// thread of the reader, so that a hung browser never holds up the tick.
//
// The reader is asynchronous: the tick asks for a read (RequestRead) and picks the answer up on
// a later tick (TakeResult); it never waits. What an answer means for the verdict, how long a
// window waits for its first answer, what is kept when a read fails or the field has the focus:
// the monitor decides that, here in portable code.
//
// A reader over UI Automation could plug in behind the same seam (under Wine it cannot serve:
// there is no client object, and pattern values such as an edit's value are not implemented).
// It would need the same as the MSAA reader: its own thread in the multithreaded apartment, a
// bounded connection, the field's element kept per window, the walk kept out of page content
// (no document, no page window), and the field's read-only and focused states reported.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/browser_kind.h"
#include "browser/desktop.h"

namespace vellomar {

// One finished read of a window's address field.
struct TAddressReadResult {
    bool FieldFound = false;  // an address field was found in the browser's own interface
    bool ReadOnly = false;    // that field is read-only: the look of a pop-up
    bool Focused = false;     // that field has the keyboard focus: Value is what the user types
    bool ValueRead = false;   // Value holds the field's value
    std::string Value;        // UTF-8
    // What the read cost, for the log: the search for the field (-1 when the field found
    // before was read again) and the read of its state and value, in microseconds.
    int32_t FindMicroseconds = -1;
    int32_t ReadMicroseconds = 0;
};

class TAddressReader {
public:
    virtual ~TAddressReader() = default;
    // Asks for a read of the address field of wnd, a window of kind (one of today's browsers).
    // Never waits. A read asked for while one for wnd is under way is made after it.
    virtual void RequestRead(HWnd wnd, TBrowserKind kind) = 0;
    // The answer of the oldest finished read of wnd not taken yet: true and result; false when
    // none has finished. Never waits.
    virtual bool TakeResult(HWnd wnd, TAddressReadResult& result) = 0;
    // wnd is no longer tracked: whatever the reader keeps for it goes.
    virtual void Forget(HWnd wnd) = 0;
};

// The reader of a program that reads no address: every read finishes at once, with no field.
class TNoAddressReader final : public TAddressReader {
public:
    void RequestRead(HWnd wnd, TBrowserKind) override { asked_.push_back(wnd); }
    bool TakeResult(HWnd wnd, TAddressReadResult& result) override {
        auto it = std::find(asked_.begin(), asked_.end(), wnd);
        if (it == asked_.end())
            return false;
        asked_.erase(it);
        result = {};
        return true;
    }
    void Forget(HWnd wnd) override { std::erase(asked_, wnd); }

private:
    std::vector<HWnd> asked_;  // one entry per read not taken yet
};

}  // namespace vellomar
