#pragma once
// Pop-up tabs. The companion browser extension reports the tabs that pages open and what then
// happens to them; this judges them by the same lists and rules as browser windows, answers
// with what the extension is to do, learns from tabs the user closes quickly and keeps the
// histories. It sees only what the extension reports: it never asks the browser itself.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lists/frame_win_descr.h"
#include "monitor/main_form.h"
#include "support/date_time.h"

namespace vellomar {

// The browser's number of a tab.
using TTabId = int32_t;

// What the extension is asked to do.
enum TTabAction { taClose, taGoBack };

struct TTabCommand {
    TTabAction Action;
    TTabId Tab;
    // taGoBack: the page to return to. Going back reaches it when the entry before is that
    // page; when the tab-under replaced the entry, the extension loads this address instead.
    std::string URL = {};
    bool operator==(const TTabCommand&) const = default;
};

// What the user activated in a page, as the extension saw it (a real input event, which no
// script of the page can fake).
enum TUserActionKind {
    uaLink,     // a link or image-map area; URL is the address it leads to at the click
    uaControl,  // a button, a submit input, an element with role button, link or menuitem
    uaSubmit,   // a form the user submitted; URL is its action
    uaMenu,     // the context menu opened on a link; URL is the link's address
    uaPointer,  // an element that shows itself clickable (a pointer cursor), not page-sized
    uaKey,      // a key pressed with Ctrl, Alt or Meta: a command to the page
};

struct TUserAction {
    TUserActionKind Kind = uaLink;
    std::string URL = {};
    // The origin of the document (frame) the control is in; "" for the top document.
    std::string Origin = {};
    // The link or form goes on in the same tab (no target of its own, no new-tab click).
    bool Follows = false;
};

// How the browser says a committed navigation came about.
struct TNavigation {
    // The user asked for it outside the page: a typed address, a bookmark, back or forward,
    // reload.
    bool ByUser = false;
    // The origin of the document that started it, as the browser tells it (a page, a frame of
    // any site, another tab through window.opener); "" when the browser itself started it or
    // it is not told.
    std::string Initiator = {};
    // The address the tab's top frame showed before, as the browser told it; "" when not told.
    std::string Previous = {};
};

// Why a tab went away.
enum TRemoveCause {
    rcUser,     // the user closed the tab
    rcWindow,   // closed with its window
    rcPage,     // its page closed itself (window.close)
    rcBrowser,  // the browser closed it (a download, a crash): it never showed a page
};

// What the browser and the page told of a tab's removal.
struct TRemoval {
    bool WindowClosing = false;  // its window was closing
    bool PageClosed = false;     // its page said it closed itself, or its opener closed it
    int32_t WindowTabs = 0;      // tabs its window held as it began to close; 0 when untold
};

// Why a tab went away, by what was told. A window that held that one tab is the user's close
// of the tab (a pop-up window closed with its own close button); a window of several tabs
// closed whole is not, as the user did not pick its tabs. Told no count, a window's close
// teaches nothing.
TRemoveCause RemoveCause(const TRemoval& removal);

// An opener tab that goes to another site this soon after it opened a tab, on its page's own
// initiative, is taken for a tab-under.
constexpr double kTabUnderSeconds = 2.0;
// A click on a link counts for the tab it opens this soon.
constexpr double kLinkClickSeconds = 2.0;
// A control the user activated counts for the windows its page opens this soon: as long as
// the browsers' own user activation lasts, which is what lets a page open a window at all.
constexpr double kControlSeconds = 5.0;
// A blank window that a control in a frame of another site opened counts for that frame's
// site when it is sent there this soon.
constexpr double kBlankSentSeconds = 2.0;
// The windows one action of the user's opened, held to find a second one; more are pop-ups
// anyway.
constexpr size_t kMaxActionTabs = 8;
// A link's context menu counts this long: choosing "Open link in new tab" takes a moment.
constexpr double kMenuSeconds = 30.0;
// A navigation the user started in a tab counts for the tab's next commit this long, through
// any redirects between.
constexpr double kUserNavigationSeconds = 30.0;
// A committed tab waits at most this long for a title that a list entry could need; a tab
// still at about:blank waits as long for a page of its own.
constexpr double kTitleWaitSeconds = 1.0;
// Tabs held at most; the oldest goes first, so that a flood of reports cannot grow memory.
constexpr size_t kMaxTabs = 4096;
// Spare2 of a history or learned record made from a tab: older readers carry it unchanged.
constexpr std::string_view kTabMark = "tab";

// The site part of an address: the scheme and the host with its port, the host in lower
// case; "" when the address has none.
std::string SiteOf(std::string_view url);
// Whether a frame of origin belongs to the site of the page at url: the same host, or one
// host a subdomain of the other (www.example.com and example.com), whatever the scheme and
// port. An empty origin is the page's own.
bool SameSite(std::string_view origin, std::string_view url);

class TTabMonitor {
public:
    // The main form gives the lists, the seconds of "Check window for", the hold-down keys
    // and the learned picture.
    TTabMonitor(TFormBrantor& main, const TClock& clock);

    // Carries the verdicts out; set by whoever talks to the extension.
    std::function<void(const TTabCommand&)> OnCommand;

    // The user activated a link or control in a page of tab.
    void UserActed(TTabId tab, const TUserAction& action);
    // The user clicked a link to url in tab's top document.
    void LinkClicked(TTabId tab, std::string_view url) {
        UserActed(tab, {uaLink, std::string(url)});
    }
    // A page in opener (at openerUrl) opened tab at url; popupWindow when it is a window of
    // the pop-up type (opened with size features).
    void TabOpened(TTabId tab, TTabId opener, std::string_view url, std::string_view openerUrl,
                   bool popupWindow);
    // The tab's top frame committed a page at url.
    void TabCommitted(TTabId tab, std::string_view url, const TNavigation& how = {});
    // The page of the tab has this title now.
    void TabTitle(TTabId tab, std::string_view title);
    // The page in tab (in its frame of origin, "" for the top document) asked for count windows
    // since the user's last action in that frame: a second one makes every window of that
    // action a pop-up, even those the browser blocked.
    void WindowsAsked(TTabId tab, std::string_view origin, int32_t count);
    // The tab is gone.
    void TabRemoved(TTabId tab, TRemoveCause cause = rcUser);
    // Ten times a second: a title that has stood for a second is a page browsed; a tab that
    // waited long enough for its title is judged without it.
    void Tick();

    // The verdict for a tab, as ClassifyBrowser gives it for a window: Allow It, then the
    // pop-up look (a tab the user did not ask for), then Close It. A tab is not ready before
    // its page committed, nor while a title that an entry of the lists could need is due.
    int32_t ClassifyTab(TTabId tab, int32_t& index) const;
    // Whether the user asked for the tab (see UserActed), so that only Close It closes it.
    bool UserOpened(TTabId tab) const;

    size_t Count() const { return tabs_.size(); }
    bool Tracks(TTabId tab) const { return tabs_.count(tab) != 0; }

private:
    struct TTabData {
        TTabId Opener = -1;
        std::string URL;
        std::string Title;
        TDateTime OpenTime = 0;
        TDateTime TitleTime = 0;   // 0 once recorded as browsed
        TDateTime CommitTime = 0;  // of the page now shown; 0 before the first commit
        bool PopupWindow = false;
        bool UserOpened = false;
        bool CloseSent = false;
        bool Committed = false;
        bool Judged = false;  // since its last commit
        // Its page went to another site without the user: what it shows at its close may not
        // be what the user closed.
        bool ChangedWithoutUser = false;
        uint64_t Order = 0;
    };
    struct TOpenerData {
        std::string URL;
        TDateTime OpenedTabTime = 0;
        TUserAction Action;
        TDateTime ActionTime = 0;
        // A navigation the user started in this tab, not yet committed.
        TDateTime UserNavigationTime = 0;
        // The windows opened for Action that are not the ones its link leads to, and whether
        // its page asked for more than one.
        std::vector<TTabId> ActionTabs;
        bool ManyWindows = false;
        uint64_t Order = 0;
    };

    int32_t Classify(const TTabData& data, int32_t& index) const;
    bool AskedFor(const TOpenerData& opener, std::string_view url, TDateTime at,
                  TDateTime sentAt) const;
    bool OneActionOneWindow(TOpenerData& opener, TTabId tab);
    void Unkeep(TTabId tab);
    bool Waiting(const TTabData& data) const;
    bool TitleMatters(std::string_view url) const;
    void Judge(TTabId tab, TTabData& data);
    void CloseTab(TTabId tab, TTabData& data);
    // Whether a navigation to url may be undone: not while the hold key is down, nor to an
    // Allow It address.
    bool MaySendBack(std::string_view url) const;
    // The opener goes back to shown, and url goes into They Were Closed.
    void SendBack(TTabId tab, TOpenerData& opener, std::string_view url, const std::string& shown);
    void CheckTabUnder(TTabId tab, TOpenerData& opener, std::string_view url,
                       const TNavigation& how);
    bool UsersNavigation(const TOpenerData& opener, std::string_view url,
                         const TNavigation& how) const;
    bool StartedElsewhere(const TOpenerData& opener, std::string_view shown,
                          const TNavigation& how) const;
    bool UndoTakeOver(TTabId tab, TOpenerData& opener, std::string_view url,
                      const TNavigation& how);
    bool ClickedRecently(const TOpenerData& opener, std::string_view url) const;
    TOpenerData& Opener(TTabId tab);
    // A line that records a decision about a tab: always written, after the count of the tab's
    // lines left out, if any.
    void Log(int32_t level, const char* pattern, TTabId tab, const TTabData& data);
    // A repeated informational line: left out beyond the rate of TLogLimit.
    void LogAgain(int32_t level, const char* pattern, TTabId tab, const TTabData& data);
    void LogLeftOut(TTabId tab, int64_t count);
    template <class Map>
    void DropOldest(Map& map);

    TFormBrantor& main_;
    const TClock& clock_;
    std::map<TTabId, TTabData> tabs_;
    // Every tab the extension told about that may open tabs or click links: openers and
    // opened tabs alike.
    std::map<TTabId, TOpenerData> openers_;
    uint64_t order_ = 0;
    std::string line_;
    TLogLimit tabLines_;  // each tab's repeated lines
};

}  // namespace vellomar
