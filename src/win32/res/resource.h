// Resource IDs, allocated in blocks per window.
#pragma once

#define IDI_VELLOMAR 1
#define IDR_VERSION 1

// The four tray pictures, in the order of their picture index.
#define IDI_TRAY_WATCHING 10
#define IDI_TRAY_HOLD 11
#define IDI_TRAY_LEARNED 12
#define IDI_TRAY_LEARNED_HOLD 13
