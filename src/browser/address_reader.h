#pragma once
// Where the address of a window of today's browsers comes from. Their address bar is drawn by
// the browser itself, not an edit control that WM_GETTEXT could read; the only way in from
// outside is UI Automation. A reader over UI Automation would plug in here, and would need:
//   - its own worker thread in a multithreaded apartment: UI Automation calls into the browser
//     and must not run, or wait, on the user-interface thread of the monitor;
//   - a time-out under 250 ms for each read, as for WM_GETTEXT, so that a hung browser costs
//     the tick no more than an old browser's address read does;
//   - the address field's element cached per window, since finding it again walks the
//     browser's whole accessibility tree;
//   - no read while the address field has the keyboard focus: what is there then is what the
//     user is typing, not the page's address;
//   - the address field being read-only as the sign of a script-opened pop-up, the counterpart
//     of an old browser's hidden address bar.
// Until then the address of these windows is '' and they are judged by title and shape.
#include <string>

#include "browser/browser_kind.h"
#include "browser/desktop.h"

namespace vellomar {

class TAddressReader {
public:
    virtual ~TAddressReader() = default;
    // The address shown in wnd, a window of kind (one of today's browsers): on entry url holds
    // the address read before; on return the address, '' when it cannot be read. Never waits
    // longer than kTextReadTimeoutMs.
    virtual void ReadAddress(HWnd wnd, TBrowserKind kind, std::string& url) = 0;
};

// The reader of today: no address can be read.
class TNoAddressReader final : public TAddressReader {
public:
    void ReadAddress(HWnd, TBrowserKind, std::string& url) override { url.clear(); }
};

}  // namespace vellomar
