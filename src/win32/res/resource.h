// Resource IDs, allocated in blocks per window.
#pragma once

#define IDI_VELLOMAR 1
#define IDR_VERSION 1

// The four tray pictures, in the order of their picture index.
#define IDI_TRAY_WATCHING 10
#define IDI_TRAY_HOLD 11
#define IDI_TRAY_LEARNED 12
#define IDI_TRAY_LEARNED_HOLD 13

// The tray menu's commands.
#define IDM_CLOSE_IT 1001
#define IDM_ALLOW_IT 1002
#define IDM_THEY_WERE_CLOSED 1003
#define IDM_THEY_WERE_BROWSED 1004
#define IDM_OPTIONS 1005
#define IDM_ABOUT 1006
#define IDM_EXIT 1007
#define IDM_NOTICES 1008
// The rows of Recently Closed: IDM_RECENT_FIRST and the nine after it.
#define IDM_RECENT_FIRST 1020
