#pragma once
// The program's own window messages and timers.
#include <windows.h>

namespace vellomar::win32 {

// The tray icon's mouse events, with the mouse message in lParam.
constexpr UINT kTrayMessage = WM_APP + 1;
// Other programs open the Options dialog with this message, wParam 0 and lParam 1.
constexpr UINT kShowOptionsMessage = 0x0BA2;
// The monitor's 100 ms tick.
constexpr UINT_PTR kMonitorTimer = 1;
constexpr UINT kMonitorPeriodMs = 100;
// Asks for the monitor's early look at windows the system announced; posted once per storm.
constexpr UINT kEarlyLookMessage = WM_APP + 2;
// The monitor's next early look, one-shot.
constexpr UINT_PTR kEarlyLookTimer = 3;
// Adds the tray icon again while the notification area has not taken it.
constexpr UINT_PTR kTrayRetryTimer = 2;
constexpr UINT kTrayRetryPeriodMs = 1000;
// The tab channel's worker has messages of the browser extension waiting (no parameters; the
// messages themselves stay in the channel's queue).
constexpr UINT kTabChannelMessage = WM_APP + 3;
// The address reader has an answer for the window in wParam (a handle as the monitor keeps it).
constexpr UINT kAddressAnswerMessage = WM_APP + 4;

}  // namespace vellomar::win32
