#pragma once
// The hidden main window: it owns the platform's parts, the program and its windows, runs the
// monitor's timer and the tray icon's menu, and answers the system's end of session.
#include <windows.h>

#include <memory>

#include "monitor/program.h"
#include "support/about.h"
#include "support/log_file.h"
#include "win32/about_box.h"
#include "win32/address_reader_msaa.h"
#include "win32/desktop_win32.h"
#include "win32/list_window.h"
#include "win32/options_dialog.h"
#include "win32/registry_win32.h"
#include "win32/system_win32.h"
#include "win32/tab_channel.h"
#include "win32/texts_win32.h"
#include "win32/tray_win32.h"
#include "win32/version_win32.h"
#include "win32/win_descr_dialog.h"
#include "win32/window_events.h"

namespace vellomar::win32 {

class TMainWindow {
public:
    explicit TMainWindow(HINSTANCE instance);
    ~TMainWindow();
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    // Starts the program and runs the message loop until it ends; the exit code.
    int Run();

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Hands what the tab channel received to the program's relays.
    void ReceiveTabMessages();
    void LogTabChannel(const std::string& text);
    // The count of refused tab messages left out of the log, once it is due (TNoteLimit).
    void TellRefusedMessages();
    void RunEvent(const std::function<void()>& event);
    void ShowTrayMenu();
    // The notices told so far, in a box: only ever in answer to the user's click.
    void ShowNotices();
    // The window's text shows the form's caption ("===N" from the first tick on).
    void MirrorCaption();
    void MenuCommand(UINT id);
    // Recently Closed's row: the browser that showed it starts again with its address.
    void Reopen(size_t row);
    // The rows of Recently Closed as the menu last showed them: the user chose among these,
    // whatever the monitor closed while the menu was open.
    TRecentlyClosed shownRecent_;
    // The language the setting names ("" or none of ours: Windows' display language).
    void UseLanguage(const std::string& tag);
    // The monitor's early look, and the timer of the next one it asks for.
    void EarlyLook();
    // Destroys the windows and the program; the lists that changed are saved on the way.
    void Shutdown();
    // The session ends: saves what changed, takes the icon away and ends the process at once.
    [[noreturn]] void EndSession();

    HINSTANCE instance_;
    HWND wnd_ = nullptr;
    UINT taskbarCreated_ = 0;
    std::string shownCaption_ = "FormBrantor";
    // A relay can carry any number of messages the program refuses: a few go to the log.
    TNoteLimit refusedMessages_;

    TWin32Desktop desktop_;
    TWin32Registry registry_;
    TWin32Clock clock_;
    TWin32VersionReader versionReader_;
    TWin32Shell shell_;
    TWin32Mutex mutex_;
    std::unique_ptr<TWin32TrayIcon> tray_;
    std::unique_ptr<TWin32FormWinDescr> winDescrDialog_;
    TMsaaAddressReader addressReader_;  // outlives the program, which reads through it
    TWin32Texts texts_;                 // outlives every window that shows its texts
    std::unique_ptr<TPlatform> platform_;
    std::unique_ptr<TTabChannel> tabChannel_;  // outlives the program, whose relays send through it
    std::unique_ptr<TProgram> program_;
    std::unique_ptr<TWin32ListWindow> listWindows_[4];
    std::unique_ptr<TWin32OptionsDialog> optionsDialog_;
    std::unique_ptr<TWin32AboutBox> aboutBox_;
    std::unique_ptr<TWindowEvents> windowEvents_;
};

}  // namespace vellomar::win32
