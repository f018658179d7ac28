#pragma once
// The hidden main form: the monitor tick that judges every browser window ten times a
// second, the verdict, closing, learning from windows the user closes quickly, and the tray
// double-click.
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/browsers.h"
#include "lists/list_windows.h"
#include "monitor/early_look.h"
#include "monitor/recently_closed.h"
#include "monitor/tray_icon.h"
#include "monitor/verdict.h"
#include "support/log_file.h"
#include "support/options.h"
#include "support/version_stamp.h"

namespace vellomar {

// Ticks during which the "learned" picture shows.
constexpr int32_t kLearnedTicks = 5;
// The lists are saved after every this many ticks.
constexpr int32_t kSavePeriodTicks = 20;
// How long a window of today's browsers waits, undecided, for its first address read when the
// read could change its verdict (AddressCanChangeVerdict). The read
// connects within kTextReadTimeoutMs, then walks the browser's interface, where every step is a
// call into another process: a tenth of a second or two on an idle machine, up to two seconds
// on one as busy as our test machines. A window judged before its address is known could be
// closed by its shape although an Allow It entry names its site; one that waits is only closed
// later.
constexpr int32_t kFirstAddressWaitMs = 3000;

// The forms the monitor reaches, created after the main form.
struct TMonitorForms {
    TFormOptions* FormOptions = nullptr;
    TFormCloseIt* FormCloseIt = nullptr;
    TFormAllowIt* FormAllowIt = nullptr;
    TFormTheyWereBrowsed* FormTheyWereBrowsed = nullptr;
    TFormTheyWereClosed* FormTheyWereClosed = nullptr;
};

class TFormBrantor {
public:
    TFormBrantor(TBrowsers& browsers, TTrayIcon& trayIcon, TMarkerMutex& mutex,
                 const TClock& clock);

    struct TTimer {
        bool Enabled = true;
        int32_t Tag = 0;  // the tick counter: completed ticks
    } Timer1;
    // Bit 0 is the hold state the tray picture shows.
    int32_t RxTrayIconTag = -1;
    int32_t LearnedIconTicks = 0;
    // The hold-down keys were down when the current (or last) tick began.
    bool HoldKeyDown = false;
    std::string Caption = "FormBrantor";
    TMonitorForms Forms;

    // Reads the version stamp, logs it and the system, opens the log to every level, sets the
    // tray hint and installs BrowserClosed.
    void FormCreate(TVersionReader& versionReader, const std::string& programPath);
    void FormDestroy();

    // Closing the hidden main form is allowed only once Exit (or the end of the session) asked
    // for it; any other close request only hides it.
    bool ExitRequested = false;
    // Tray menu "Exit": the icon goes at once; the window then asks to close.
    void Exit1Click();
    // Whether the main form may close.
    bool FormCloseQuery() const { return ExitRequested; }
    // The icon is in the notification area exactly while the main form is hidden.
    void FormShow();
    void FormHide();
    // The system asks whether it may log off or shut down: always yes, at once.
    int32_t WMQueryEndSession();
    // Message 0x0BA2: true when it asks for the Options dialog (wParam 0, lParam 1).
    static bool WMShowOptions(uintptr_t wParam, intptr_t lParam) {
        return wParam == 0 && lParam == 1;
    }

    // One tick. The timer is off while it runs and on again afterwards, even when an error ends
    // the tick early: one failed save must not stop the monitor for good.
    void Timer1Timer();
    int32_t ClassifyBrowser(TBrowserData& data, int32_t& index);

    // The system announced a top-level window of another program (created, shown or renamed).
    // True when the platform must ask for an early look (a posted message): one per storm.
    bool WindowAnnounced(HWnd wnd, TWindowChange change) {
        return EarlyLooks.Announce(wnd, change, NowMs());
    }
    // The address reader has an answer for wnd. True when the platform must look at once: the
    // window waits for that answer, and no look is asked for already.
    bool AddressAnswered(HWnd wnd) { return EarlyLooks.Answered(wnd, NowMs()); }
    // The early look: the windows announced and due are judged as the tick judges them, those
    // not tracked yet taken as the tick would take them. The milliseconds until the next look
    // is due (the platform's one-shot timer), -1 when none. No look before the first tick,
    // which sees the windows already there and leaves them, nor while a tick runs.
    int32_t EarlyLook();
    TEarlyLooks EarlyLooks;
    void CloseBrowserWindow(TBrowserData& data);
    void BrowserClosed(int32_t index);
    void RxTrayIcon1DblClick();
    // Something was learned into Close It: the "learned" picture shows for a few ticks.
    void ShowLearned();
    // MayList for a browser tab (by the extension's number of it), with the same refusal.
    bool MayListTab(const std::string& title, const std::string& url, int32_t tab);

    // The windows the monitor closed lately, for the tray's Recently Closed menu.
    TRecentlyClosed RecentlyClosed;
    // The user chose row index of Recently Closed: an Allow It entry keeps that window from
    // now on, and the program and address that open it again; empty (and nothing added) when
    // the row cannot be reopened.
    std::vector<std::string> ReopenRecent(size_t index);
    // The same for a row as a menu showed it.
    std::vector<std::string> Reopen(const TClosedWindow& item);
    // What was learned into Close It and not yet told (or told by the last balloon).
    TLearnedNotices LearnedNotices;
    // The click on the last learned balloon: exactly the entries it told leave Close It.
    void UndoLearned();

private:
    void ReadHoldKeys();
    TLookAgain LookAtAnnounced(HWnd wnd);
    int64_t NowMs() const;
    void ProcessWindow(TBrowserData& data);
    void FindEditIfUnknown(TBrowserData& data);
    // The address into data.URL from the address-bar edit control (the old browsers).
    void ReadAddress(TBrowserData& data);
    // The address of one window by its kind: the last one read for today's browsers, else the
    // edit's text.
    void ReadAddressOf(HWnd wnd, TBrowserKind kind, HWnd editWnd, std::string& out);
    // Today's browsers: asks the reader for a read of the window's address field (or, while one
    // is under way, for one more after it).
    void AskAddress(TBrowserData& data);
    // Today's browsers: takes the reader's finished reads into the record; a first read that
    // has not finished within kFirstAddressWaitMs lets the window be judged without it.
    void TakeAddress(TBrowserData& data);
    void SettleAddress(TBrowserData& data);
    // Today's browsers, before the first read has settled: whether the address or the field's
    // read-only look could still change the window's verdict.
    bool AddressCanChangeVerdict(TBrowserData& data);
    void LogTitleChanged(TBrowserData& data);
    void LogAddressRead(const TBrowserData& data);
    // A line that records what was decided about a window: always written, after the count of
    // the window's lines left out, if any.
    void LogWindow(int32_t level, const char* pattern, const TBrowserData& data);
    // Whether a repeated informational line about wnd may be written now (see TLogLimit); the
    // count of those left out before it is written first.
    bool MayLogAgain(HWnd wnd);
    void LogLeftOut(HWnd wnd, int64_t count);
    // Whether a window's texts may become a list entry of their own accord: not when an
    // asterisk at either end would make the entry match every other page as well.
    bool MayList(const std::string& title, const std::string& url, HWnd wnd);
    void SetPicture(int index);
    // Tells what was learned, in one balloon a minute at most, when Options asks for it.
    void TellLearned();
    TFrameWinDescr& CloseItFrame() { return Forms.FormCloseIt->FrameWinDescr; }
    TFrameWinDescr& AllowItFrame() { return Forms.FormAllowIt->FrameWinDescr; }

    TBrowsers& browsers_;
    TTrayIcon& trayIcon_;
    TMarkerMutex& mutex_;
    const TClock& clock_;
    std::string scratch_;             // reused by the title and address reads
    std::string line_;                // reused by the log lines
    TLogLimit windowLines_;           // each window's repeated lines
    TAddressReadResult addressRead_;  // reused by TakeAddress
};

}  // namespace vellomar
