#pragma once
// The notification-area icon: shown while active and once it has a picture, re-added when
// Explorer restarts, and tried again each second while the notification area does not take it.
#include <windows.h>
#include <shellapi.h>

#include <array>
#include <deque>
#include <string>

#include "monitor/tray_icon.h"

namespace vellomar::win32 {

class TWin32TrayIcon : public TTrayIcon {
public:
    // Mouse events arrive at owner as callbackMessage, with the mouse message in lParam; owner
    // gets kTrayRetryTimer while an add waits to be tried again, and passes it on to Retry().
    TWin32TrayIcon(HINSTANCE instance, HWND owner, UINT callbackMessage);
    ~TWin32TrayIcon() override;
    TWin32TrayIcon(const TWin32TrayIcon&) = delete;
    TWin32TrayIcon& operator=(const TWin32TrayIcon&) = delete;

    void SetPicture(int index) override;
    void SetActive(bool active) override;
    void SetHint(const std::string& hint) override;
    // A balloon with the warning icon, shown as soon as the icon is: the text's beginning, as
    // much as the balloon holds. Notices that come before the icon wait for it, in order.
    void ShowNotice(const std::string& text) override;
    // The same balloon, whose click undoes what it tells.
    void ShowUndoNotice(const std::string& text) override;
    // Whether the balloon the system shows last came from ShowUndoNotice: its click is an undo.
    bool LastBalloonUndoes() const { return lastUndoes_; }
    // After "TaskbarCreated": the new notification area knows nothing of us.
    void Readd();
    void Retry();
    bool Shown() const { return shown_; }

private:
    void Update();
    void ShowPendingNotices();
    // Loads the four pictures at the small-icon size of the current DPI, once per size.
    void LoadPictures();
    void FreePictures();

    HINSTANCE instance_;
    NOTIFYICONDATAW data_{};
    std::array<HICON, 4> pictures_{};
    int pictureSize_ = 0;
    int picture_ = -1;
    bool active_ = false;
    bool shown_ = false;
    bool retrying_ = false;
    void QueueNotice(const std::string& text, bool undoes);

    struct TPending {
        std::wstring Text;
        bool Undoes;
    };
    std::deque<TPending> notices_;  // balloons not yet shown
    bool lastUndoes_ = false;
};

// The named mutex that marks a running copy; never tested, only held.
class TWin32Mutex : public TMarkerMutex {
public:
    ~TWin32Mutex() override { Close(); }
    void Create(const std::string& name) override;
    void Close() override;

private:
    HANDLE handle_ = nullptr;
};

}  // namespace vellomar::win32
