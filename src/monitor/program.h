#pragma once
// The one object graph of the program, built in start-up order and torn down in reverse:
// the log, the shared registry, the browser registry and the process list, then the forms.
// The Windows program and the tests build it alike, with real or stand-in platform parts.
#include <deque>
#include <functional>
#include <string>

#include "browser/browsers.h"
#include "browser/process_list.h"
#include "lists/list_windows.h"
#include "monitor/main_form.h"
#include "tabs/tab_monitor.h"
#include "tabs/tab_protocol.h"
#include "support/about.h"
#include "support/log_file.h"
#include "support/options.h"
#include "support/reg_proc.h"
#include "support/texts.h"

namespace vellomar {

// What the program is given by the platform it runs on.
struct TPlatform {
    TDesktop& Desktop;
    TRegistryStore& Registry;
    const TClock& Clock;
    TVersionReader& VersionReader;
    TTrayIcon& TrayIcon;
    TMarkerMutex& Mutex;
    TFormWinDescr& FormWinDescr;
    std::string ProgramPath;
    // The application's error report, for the user's own actions: a message box with the
    // error's text. Background trouble goes to TrayIcon.ShowNotice instead.
    std::function<void(const std::string&)> ShowError;
    // The log's date and time separators, from the user's settings.
    char DateSeparator = '/';
    char TimeSeparator = ':';
    // Puts the texts of the language with this tag in force ("" for Windows' own choice), as
    // soon as the settings are read and whenever Options stores them anew.
    std::function<void(const std::string&)> UseLanguage = nullptr;
    // The user's roaming application data folder (%APPDATA%), where a copy installed per
    // machine keeps each user's lists and log; "" when the system names none.
    std::string UserAppData = std::string();
};

// Shows an error report unless the same text was shown less than a minute ago or a report is
// still open, so that a fault that repeats every tick cannot bury the desktop in message boxes.
class TErrorReport {
public:
    TErrorReport(const TClock& clock, std::function<void(const std::string&)> show)
        : clock_(clock), show_(std::move(show)) {}
    void Report(const std::string& text);
    int Shown() const { return shown_; }
    bool Showing() const { return showing_; }

private:
    const TClock& clock_;
    std::function<void(const std::string&)> show_;
    std::string lastText_;
    TDateTime lastTime_ = 0;
    bool showing_ = false;
    int shown_ = 0;
};

// Trouble in background work (the start, the tick, saves, the log), told without stopping
// anything: each text once, whole in the log and as the tray icon's balloon, and kept so that
// the user can read them again from the tray.
class TNotices {
public:
    explicit TNotices(TTrayIcon& tray) : tray_(tray) {}
    // Tells text unless it was told before; false then. The log has it in English, the
    // user reads it as shown (in the user's language).
    bool Tell(const std::string& english, const std::string& shown);
    bool Tell(const TText& text) { return Tell(text.English(), text.Shown()); }
    const std::deque<std::string>& Told() const { return told_; }
    // Every notice kept, oldest first, for the box the user asks for.
    std::string Text() const;

private:
    TTrayIcon& tray_;
    std::deque<std::string> told_;  // the last kMaxNotices, as the user read them
};

// How many notices are kept to be read again.
constexpr size_t kMaxNotices = 16;

class TProgram {
public:
    // Starts the units and creates the forms. A log that cannot be created stops the start
    // with an exception; an error in a form's creation is told as a notice and the start goes
    // on.
    explicit TProgram(TPlatform& platform);
    // Destroys the forms (the list windows save what changed; errors are reported) and the
    // units.
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // The end of the session: saves every list that changed (Close It and Allow It first),
    // takes the tray icon away and closes the mutex, and frees nothing. No box is shown:
    // every list that could not be saved is named in the log. The end may arrive while a modal
    // loop, a message box or a tick further down the stack still uses every object, so the
    // caller ends the process afterwards instead of destroying the program.
    void EndSession();

    // The timer event: one monitor tick, its error told as a notice. The first tick also
    // tells the user, once, when the program's folder cannot be written.
    void Tick();
    // Runs an event of the user's own (a command, OK in a dialog), its error reported in a
    // box. Once the user has been told that the program's folder cannot be written, failures
    // to write a file there are not reported again: they all have that one cause.
    void RunEvent(const std::function<void()>& event);
    // Runs background work (the start, the tick, a message from another program), its error
    // told as a notice, never in a box: nothing waits for an answer.
    void RunInBackground(const std::function<void()>& event);
    // The timer event also tells, once, the first failure of the log.

    // Windows announced that policies changed: they are read again and put in force (Options'
    // fixed values, where a policy went the user's own again, the lists' fixed entries, the
    // language). Bad values are left out with a log line each.
    void PoliciesChanged();

    TPlatform& Platform;
    TLogFile Log;
    TSharedRegistry Registry;
    TBrowsers BrowserRegistry;
    TProcessList Processes;
    TErrorReport Errors;
    TNotices Notices;
    TFormBrantor FormBrantor;
    TFormOptions FormOptions;
    TFormCloseIt FormCloseIt;
    TFormAllowIt FormAllowIt;
    TFormTheyWereBrowsed FormTheyWereBrowsed;
    TFormTheyWereClosed FormTheyWereClosed;
    TFormAbout FormAbout;
    // Pop-up tabs, as the browser extension reports them: straight from one browser (the
    // browser tests' host), or through the relays of any number of them.
    TTabMonitor Tabs;
    TTabRelays TabRelays;

private:
    bool Hidden(const std::exception& e) const;
    void ReadPolicies();
    void SetFixedEntries();
    void Run(const std::function<void()>& event, bool background);

    std::string unwritableFolder_;
    TText folderNotice_;
    bool folderNoticeShown_ = false;
};

// What the user is told when the log cannot be created in the program's folder.
TText UnwritableFolderNotice(const std::string& folder);

}  // namespace vellomar
