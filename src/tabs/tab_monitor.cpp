#include "tabs/tab_monitor.h"

#include <algorithm>
#include <cmath>

#include "support/log_file.h"
#include "support/text_format.h"

namespace vellomar {

std::string SiteOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0)
        return "";
    size_t end = url.find_first_of("/?#", scheme + 3);
    if (end == std::string_view::npos)
        end = url.size();
    std::string_view authority = url.substr(scheme + 3, end - scheme - 3);
    // A user name and password before "@" do not change the site.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty())
        return "";
    std::string site(url.substr(0, scheme + 3));
    site += authority;
    for (char& c : site)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return site;
}

namespace {

// The host of a site ("scheme://host:port"), without its port.
std::string_view HostOf(std::string_view site) {
    const size_t scheme = site.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view host = site.substr(scheme + 3);
    // An IPv6 address keeps its colons inside the brackets.
    const size_t colon = host.rfind(':');
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos)
        host = host.substr(0, colon);
    return host;
}

bool SubdomainOf(std::string_view host, std::string_view parent) {
    return host.size() > parent.size() + 1 && host.ends_with(parent) &&
           host[host.size() - parent.size() - 1] == '.';
}

}  // namespace

bool SameSite(std::string_view origin, std::string_view url) {
    if (origin.empty())
        return true;
    const std::string a = SiteOf(origin), b = SiteOf(url);
    const std::string_view hostA = HostOf(a), hostB = HostOf(b);
    if (hostA.empty() || hostB.empty())
        return false;
    return hostA == hostB || SubdomainOf(hostA, hostB) || SubdomainOf(hostB, hostA);
}

TTabMonitor::TTabMonitor(TFormBrantor& main, const TClock& clock) : main_(main), clock_(clock) {}

template <class Map>
void TTabMonitor::DropOldest(Map& map) {
    if (map.size() < kMaxTabs)
        return;
    auto oldest = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->second.Order < oldest->second.Order)
            oldest = it;
    map.erase(oldest);
}

TTabMonitor::TOpenerData& TTabMonitor::Opener(TTabId tab) {
    auto it = openers_.find(tab);
    if (it != openers_.end())
        return it->second;
    DropOldest(openers_);
    TOpenerData& opener = openers_[tab];
    opener.Order = ++order_;
    return opener;
}

void TTabMonitor::Log(int32_t level, const char* pattern, TTabId tab, const TTabData& data) {
    if (AppLog == nullptr)
        return;
    LogLeftOut(tab, tabLines_.Take(static_cast<uint32_t>(tab)));
    line_.clear();
    FormatTo(line_, pattern, {tab, data.Title, data.URL});
    AppLog->WriteLine(level, line_, true);
}

void TTabMonitor::LogAgain(int32_t level, const char* pattern, TTabId tab, const TTabData& data) {
    if (AppLog == nullptr)
        return;
    const auto nowMs = static_cast<int64_t>(std::llround(clock_.Now() * kSecondsPerDay * 1000.0));
    int64_t leftOut = 0;
    if (!tabLines_.Admit(static_cast<uint32_t>(tab), nowMs, leftOut))
        return;
    LogLeftOut(tab, leftOut);
    line_.clear();
    FormatTo(line_, pattern, {tab, data.Title, data.URL});
    AppLog->WriteLine(level, line_, true);
}

void TTabMonitor::LogLeftOut(TTabId tab, int64_t count) {
    if (count <= 0)
        return;
    line_.clear();
    FormatTo(line_, "LeftOut Tab[%d] Lines[%d]", {tab, count});
    AppLog->WriteLine(LogLevelEvent, line_, true);
}

namespace {

bool IsBlank(std::string_view url) {
    return url.empty() || url == "about:blank";
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Whether a link's address leads anywhere from the page at pageUrl: "javascript:" and a mere
// "#" of the same page do not, so such a link is a button by another name.
bool LeadsSomewhere(std::string_view link, std::string_view pageUrl) {
    if (link.empty() || StartsWithNoCase(link, "javascript:"))
        return false;
    const size_t hash = link.find('#');
    if (hash == std::string_view::npos)
        return true;
    return link.substr(0, hash) != pageUrl.substr(0, pageUrl.find('#'));
}

bool Within(TDateTime from, TDateTime to, double seconds) {
    return from != 0 && to - from >= 0 && to - from < seconds * kOneSecond;
}

}  // namespace

bool TTabMonitor::ClickedRecently(const TOpenerData& opener, std::string_view url) const {
    return opener.Action.Kind == uaLink && opener.Action.URL == url &&
           Within(opener.ActionTime, clock_.Now(), kLinkClickSeconds);
}

namespace {

// A link whose address leads nowhere follows nothing: it is a button.
bool LeadsNowhere(const TUserAction& action, std::string_view pageUrl) {
    return action.Kind == uaLink && !LeadsSomewhere(action.URL, pageUrl);
}

// What opens the window it leads to: a link's own address, or the one its context menu opens.
bool LinksOwn(const TUserAction& action, std::string_view pageUrl) {
    return action.Kind == uaMenu || (action.Kind == uaLink && !LeadsNowhere(action, pageUrl)) ||
           action.Follows;
}

// A control of a frame's own markup, which its site may answer for: not a mere look
// (a pointer cursor) nor a key, which are the top page's own.
bool RealControl(const TUserAction& action, std::string_view pageUrl) {
    return action.Kind == uaControl || action.Kind == uaSubmit || LeadsNowhere(action, pageUrl);
}

}  // namespace

// Whether a tab the opener opened at url at the given time (sent there from a blank page at
// sentAt) is the user's: the link the user clicked (or chose from its context menu), or a
// window the page opened within the moment for a control of its own site that the user
// activated, or for a control in a frame of another site when it goes to that frame's site.
bool TTabMonitor::AskedFor(const TOpenerData& opener, std::string_view url, TDateTime at,
                           TDateTime sentAt) const {
    const TUserAction& action = opener.Action;
    const bool nowhere = LeadsNowhere(action, opener.URL);
    // What goes on in the opener itself (a followed link, a form submitted there) belongs to
    // that navigation: a tab beside it is the page's own.
    if (action.Follows && !nowhere)
        return action.URL == url && Within(opener.ActionTime, at, kLinkClickSeconds);
    switch (action.Kind) {
        case uaMenu:
            return action.URL == url && Within(opener.ActionTime, at, kMenuSeconds);
        case uaLink:
            if (!nowhere)
                // A link's click belongs to the link: a tab of another address beside it is
                // the page's own.
                return action.URL == url && Within(opener.ActionTime, at, kLinkClickSeconds);
            break;
        case uaControl:
        case uaSubmit:
        case uaPointer:
        case uaKey:
            break;
    }
    if (!Within(opener.ActionTime, at, kControlSeconds))
        return false;
    if (SameSite(action.Origin, opener.URL))
        return true;
    // A provider's own button in its frame (sign in, pay) opens the provider's window.
    return RealControl(action, opener.URL) && !IsBlank(url) && SameSite(action.Origin, url) &&
           Within(at, sentAt, kBlankSentSeconds);
}

// One action, one window: a second window for the same action makes it and every earlier one
// pop-ups, all but the one its link leads to. True when the tab is still the user's.
bool TTabMonitor::OneActionOneWindow(TOpenerData& opener, TTabId tab) {
    if (LinksOwn(opener.Action, opener.URL))
        return true;
    const bool alone = !opener.ManyWindows && opener.ActionTabs.empty();
    if (opener.ActionTabs.size() < kMaxActionTabs &&
        std::find(opener.ActionTabs.begin(), opener.ActionTabs.end(), tab) ==
            opener.ActionTabs.end())
        opener.ActionTabs.push_back(tab);
    if (alone)
        return true;
    for (TTabId earlier : opener.ActionTabs)
        if (earlier != tab)
            Unkeep(earlier);
    return false;
}

void TTabMonitor::Unkeep(TTabId tab) {
    auto it = tabs_.find(tab);
    if (it == tabs_.end() || !it->second.UserOpened)
        return;
    TTabData& data = it->second;
    data.UserOpened = false;
    Log(LogLevelEvent, "OneOfMany Tab[%d] Title[%s] URL[%s]", tab, data);
    if (data.Committed && !data.CloseSent)
        Judge(tab, data);
}

void TTabMonitor::WindowsAsked(TTabId tab, std::string_view origin, int32_t count) {
    auto it = openers_.find(tab);
    if (count < 2 || it == openers_.end())
        return;
    TOpenerData& opener = it->second;
    // Only the frame the user acted in speaks for that action.
    if (opener.Action.Origin != origin || opener.ManyWindows ||
        !Within(opener.ActionTime, clock_.Now(), kControlSeconds))
        return;
    opener.ManyWindows = true;
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "WindowsAsked Tab[%d] Count[%d] Origin[%s]", {tab, count, origin});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
    if (LinksOwn(opener.Action, opener.URL))
        return;
    const std::vector<TTabId> kept = opener.ActionTabs;
    for (TTabId earlier : kept)
        Unkeep(earlier);
}

bool TTabMonitor::TitleMatters(std::string_view url) const {
    for (const TFrameWinDescr* frame :
         {&main_.Forms.FormAllowIt->FrameWinDescr, &main_.Forms.FormCloseIt->FrameWinDescr}) {
        const TWinDescrList& list = *frame->List;
        for (int i = 0; i < list.Count(); ++i) {
            const TWinDescr entry = list.GetDescr(i);
            if (entry.Title != "" && entry.Title != "*" && MatchMask(entry.URL, url))
                return true;
        }
    }
    return false;
}

void TTabMonitor::UserActed(TTabId tab, const TUserAction& action) {
    TOpenerData& opener = Opener(tab);
    opener.Action = action;
    opener.ActionTime = clock_.Now();
    opener.ActionTabs.clear();
    opener.ManyWindows = false;
    // What the user started here may end in a navigation of this tab, through redirects.
    const bool navigates = action.Follows || action.Kind == uaControl || action.Kind == uaPointer ||
                           action.Kind == uaKey || LeadsNowhere(action, opener.URL);
    if (navigates)
        opener.UserNavigationTime = opener.ActionTime;
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "UserAction Tab[%d] Kind[%d] Follows[%d] Origin[%s] URL[%s]",
                 {tab, static_cast<int32_t>(action.Kind), action.Follows ? 1 : 0, action.Origin,
                  action.URL});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
}

void TTabMonitor::TabOpened(TTabId tab, TTabId opener, std::string_view url,
                            std::string_view openerUrl, bool popupWindow) {
    TOpenerData& source = Opener(opener);
    if (!openerUrl.empty())
        source.URL = openerUrl;
    source.OpenedTabTime = clock_.Now();

    if (tabs_.count(tab) == 0)
        DropOldest(tabs_);
    TTabData& data = tabs_[tab];
    data = TTabData{};
    data.Opener = opener;
    data.URL = url;
    data.OpenTime = clock_.Now();
    data.PopupWindow = popupWindow;
    data.Order = ++order_;
    data.UserOpened =
        AskedFor(source, url, data.OpenTime, data.OpenTime) && OneActionOneWindow(source, tab);
    // The user's action went into this tab, not into a navigation of the opener.
    if (data.UserOpened)
        source.UserNavigationTime = 0;
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "OpenTab Tab[%d] Opener[%d] Popup[%d] Clicked[%d] URL[%s]",
                 {tab, opener, data.PopupWindow ? 1 : 0, data.UserOpened ? 1 : 0, data.URL});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
}

// The user's own navigation, wherever its redirects end.
bool TTabMonitor::UsersNavigation(const TOpenerData& opener, std::string_view url,
                                  const TNavigation& how) const {
    return how.ByUser || ClickedRecently(opener, url) ||
           Within(opener.UserNavigationTime, clock_.Now(), kUserNavigationSeconds);
}

// Whether a document of another site than the page shown started the navigation (a pop-up
// through window.opener, an advert's frame through window.top), and no link or form of the
// user's in that document (a frame's link to the top) did. A control of that frame is not
// enough: an advert's "x" is one.
bool TTabMonitor::StartedElsewhere(const TOpenerData& opener, std::string_view shown,
                                   const TNavigation& how) const {
    if (how.Initiator.empty() || how.ByUser || SameSite(how.Initiator, shown))
        return false;
    const TUserAction& action = opener.Action;
    const std::string_view from = action.Origin.empty() ? shown : action.Origin;
    const bool followed =
        action.Follows && Within(opener.UserNavigationTime, clock_.Now(), kUserNavigationSeconds);
    return !(followed && SameSite(how.Initiator, SiteOf(from)));
}

// A tab is the user's to steer: sent to another site by a document of another site, it goes
// back to the page it showed, at any time.
bool TTabMonitor::UndoTakeOver(TTabId tab, TOpenerData& opener, std::string_view url,
                               const TNavigation& how) {
    const std::string shown = how.Previous.empty() ? opener.URL : how.Previous;
    if (IsBlank(shown) || SiteOf(url) == SiteOf(shown) || !StartedElsewhere(opener, shown, how))
        return false;
    if (!MaySendBack(url))
        return false;
    opener.UserNavigationTime = 0;
    SendBack(tab, opener, url, shown);
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "Taken over Tab[%d] By[%s] URL[%s] Back To[%s]",
                 {tab, how.Initiator, url, shown});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
    return true;
}

bool TTabMonitor::MaySendBack(std::string_view url) const {
    const TWinDescrList& allowIt = *main_.Forms.FormAllowIt->FrameWinDescr.List;
    return !main_.HoldKeyDown && allowIt.FindExact("", url) < 0 && allowIt.FindMatch("", url) < 0;
}

void TTabMonitor::SendBack(TTabId tab, TOpenerData& opener, std::string_view url,
                           const std::string& shown) {
    opener.OpenedTabTime = 0;
    opener.URL = shown;
    if (OnCommand)
        OnCommand({taGoBack, tab, shown});
    main_.Forms.FormTheyWereClosed->FrameWinDescr.AddRecord("", url, 1, kTabMark);
}

void TTabMonitor::CheckTabUnder(TTabId tab, TOpenerData& opener, std::string_view url,
                                const TNavigation& how) {
    const TDateTime now = clock_.Now();
    // The user's own navigation, wherever its redirects end; the page now shown has opened
    // no tab yet.
    const bool users = UsersNavigation(opener, url, how);
    opener.UserNavigationTime = 0;
    const std::string shown = opener.URL;
    opener.URL = url;
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "OpenerNavigated Tab[%d] User[%d] URL[%s]", {tab, users ? 1 : 0, url});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
    // What the user did on the page shown before counts for no window of the page now shown.
    opener.Action = {};
    opener.ActionTime = 0;
    opener.ActionTabs.clear();
    opener.ManyWindows = false;
    if (users) {
        opener.OpenedTabTime = 0;
        return;
    }
    if (!Within(opener.OpenedTabTime, now, kTabUnderSeconds) || shown.empty() ||
        SiteOf(url) == SiteOf(shown))
        return;
    if (!MaySendBack(url))
        return;
    SendBack(tab, opener, url, shown);
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "Tab-under Tab[%d] URL[%s] Back To[%s]", {tab, url, shown});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
}

void TTabMonitor::TabCommitted(TTabId tab, std::string_view url, const TNavigation& how) {
    auto it = tabs_.find(tab);
    // A tab the extension tells of only because another site's document sent it elsewhere.
    if (openers_.count(tab) == 0 && !how.Initiator.empty() && !how.Previous.empty())
        Opener(tab);
    auto opener = openers_.find(tab);
    bool users = how.ByUser;
    if (opener != openers_.end()) {
        users = UsersNavigation(opener->second, url, how);
        // A pop-up of the page's own is judged by its look at each page instead.
        const bool popup = it != tabs_.end() && !it->second.UserOpened;
        if (!popup && UndoTakeOver(tab, opener->second, url, how))
            return;
        CheckTabUnder(tab, opener->second, url, how);
        if (opener->second.URL != url)
            return;  // undone: the tab goes back to where it was
    }
    if (it == tabs_.end())
        return;
    TTabData& data = it->second;
    // The first page's title may have come before word of its commit did.
    const bool first = !data.Committed;
    if (!first && !users && !IsBlank(data.URL) && SiteOf(url) != SiteOf(data.URL))
        data.ChangedWithoutUser = true;
    // A window opened blank and sent on by its page: the address it goes to is the one the
    // user's link or control asked for, or not.
    if (!data.UserOpened && IsBlank(data.URL) && !IsBlank(url) && data.Opener >= 0) {
        auto source = openers_.find(data.Opener);
        if (source != openers_.end())
            data.UserOpened = AskedFor(source->second, url, data.OpenTime, clock_.Now()) &&
                              OneActionOneWindow(source->second, tab);
    }
    data.Committed = true;
    data.CommitTime = clock_.Now();
    data.Judged = false;
    if (!first || (IsBlank(data.URL) && !IsBlank(url))) {
        // A new page: its title is not known until the page reports it.
        data.Title.clear();
        data.TitleTime = 0;
    }
    data.URL = url;
    Judge(tab, data);
}

void TTabMonitor::TabTitle(TTabId tab, std::string_view title) {
    auto it = tabs_.find(tab);
    if (it == tabs_.end() || title.empty())
        return;
    TTabData& data = it->second;
    if (data.Title == title)
        return;
    data.Title = title;
    data.TitleTime = clock_.Now();
    LogAgain(LogLevelEvent, "TitleChanged Tab[%d] Title[%s] URL[%s]", tab, data);
    Judge(tab, data);
}

int32_t TTabMonitor::ClassifyTab(TTabId tab, int32_t& index) const {
    auto it = tabs_.find(tab);
    if (it == tabs_.end())
        return cvNotReady;
    return Classify(it->second, index);
}

bool TTabMonitor::UserOpened(TTabId tab) const {
    auto it = tabs_.find(tab);
    return it != tabs_.end() && it->second.UserOpened;
}

bool TTabMonitor::Waiting(const TTabData& data) const {
    if (!data.Committed)
        // The browser may never tell of a window's first blank page: it is judged as one.
        return !IsBlank(data.URL) || Within(data.OpenTime, clock_.Now(), 2 * kTitleWaitSeconds);
    if (!data.Title.empty() || !Within(data.CommitTime, clock_.Now(), kTitleWaitSeconds))
        return false;
    return IsBlank(data.URL) || TitleMatters(data.URL);
}

int32_t TTabMonitor::Classify(const TTabData& data, int32_t& index) const {
    if (data.URL.empty() || Waiting(data))
        return cvNotReady;
    // A tab the user asked for is never closed for its look.
    return ClassifyByLists(*main_.Forms.FormAllowIt->FrameWinDescr.List,
                           *main_.Forms.FormCloseIt->FrameWinDescr.List, data.Title, data.URL,
                           !data.UserOpened, index);
}

void TTabMonitor::Judge(TTabId tab, TTabData& data) {
    TFrameWinDescr& closeIt = main_.Forms.FormCloseIt->FrameWinDescr;
    TFrameWinDescr& allowIt = main_.Forms.FormAllowIt->FrameWinDescr;
    const bool hold = main_.HoldKeyDown;
    int32_t index = -1;
    const int32_t verdict = Classify(data, index);
    if (verdict == cvNotReady)
        return;
    data.Judged = true;
    switch (verdict) {
        case cvLeave:
            if (!hold && index < 0 && closeIt.List->FindExact(data.Title, data.URL) >= 0)
                CloseTab(tab, data);
            break;
        case cvCloseListed:
            if (!hold)
                CloseTab(tab, data);
            else if (index >= 0 && !closeIt.List->IsFixed(index))
                closeIt.DeleteRecord(index);
            break;
        case cvPopupShape:
            if (!hold)
                CloseTab(tab, data);
            else if (!data.Title.empty() && main_.MayListTab(data.Title, data.URL, tab))
                allowIt.AddRecord(data.Title, data.URL, 1, kTabMark);
            // else taught once its title arrives
            break;
        default:
            break;
    }
}

void TTabMonitor::CloseTab(TTabId tab, TTabData& data) {
    if (data.CloseSent)
        return;
    if (OnCommand)
        OnCommand({taClose, tab});
    main_.Forms.FormTheyWereClosed->FrameWinDescr.AddRecord(data.Title, data.URL, 1, kTabMark);
    data.CloseSent = true;
    Log(LogLevelEvent, "Close Tab[%d] Title[%s] URL[%s]", tab, data);
}

TRemoveCause RemoveCause(const TRemoval& removal) {
    // The page's own word holds first: a pop-up that closes itself also closes its window.
    if (removal.PageClosed)
        return rcPage;
    if (removal.WindowClosing && removal.WindowTabs != 1)
        return rcWindow;
    return rcUser;
}

void TTabMonitor::TabRemoved(TTabId tab, TRemoveCause cause) {
    openers_.erase(tab);
    auto it = tabs_.find(tab);
    if (it == tabs_.end())
        return;
    TTabData data = std::move(it->second);
    tabs_.erase(it);
    Log(LogLevelEvent, "!!-->>CloseTabStart Tab[%d] Title[%s] URL[%s]", tab, data);
    // Only the user's own close teaches: not ours, not the page's own window.close(), not the
    // close of the window the tab was in, and nothing while the keys let tabs through.
    if (data.CloseSent || main_.HoldKeyDown || cause != rcUser || data.Title.empty() ||
        !main_.Forms.FormOptions->LearningOn())
        return;
    const int32_t seconds = main_.Forms.FormOptions->MonitorTimeoutSeconds();
    if (!(clock_.Now() - data.OpenTime < seconds / kSecondsPerDay))
        return;
    // The seconds ran from the tab's opening; the page it shows now came later, and not from
    // the user: the opener or the page may have put it there for the user's close to teach.
    if (data.ChangedWithoutUser) {
        Log(LogLevelEvent,
            "Not learned, its page changed without the user: Tab[%d] Title[%s] URL[%s]", tab, data);
        return;
    }
    int32_t exact = -1;
    if (Classify(data, exact) != cvLeave || main_.Forms.FormAllowIt->List().IsFixed(exact) ||
        !main_.MayListTab(data.Title, data.URL, tab))
        return;
    Log(LogLevelTrace, "!!-->>CloseTab Tab[%d] Title[%s] URL[%s]", tab, data);
    if (exact >= 0)
        main_.Forms.FormAllowIt->FrameWinDescr.DeleteRecord(exact);
    main_.Forms.FormCloseIt->FrameWinDescr.AddRecord(data.Title, data.URL, 1, kTabMark);
    main_.ShowLearned();
}

void TTabMonitor::Tick() {
    const TDateTime now = clock_.Now();
    for (auto& [tab, data] : tabs_) {
        if (!data.Judged && !data.CloseSent)
            Judge(tab, data);
        if (data.TitleTime == 0 || data.CloseSent || now - data.TitleTime < kOneSecond)
            continue;
        data.TitleTime = 0;
        main_.Forms.FormTheyWereBrowsed->FrameWinDescr.AddRecord(data.Title, data.URL, 0, kTabMark);
        Log(LogLevelEvent, "+TheyWereBrowsed Tab[%d] Title[%s] URL[%s]", tab, data);
    }
}

}  // namespace vellomar
