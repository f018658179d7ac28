#include "monitor/tab_monitor.h"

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
    line_.clear();
    FormatTo(line_, pattern, {tab, data.Title, data.URL});
    AppLog->WriteLine(level, line_, true);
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

// Whether a tab the opener opened at url at the given time is the user's: the link the user
// clicked (or chose from its context menu), or a window the page opened at once for a control
// of its own site that the user activated.
bool TTabMonitor::AskedFor(const TOpenerData& opener, std::string_view url, TDateTime at) const {
    const TUserAction& action = opener.Action;
    // What goes on in the opener itself (a followed link, a form submitted there) belongs to
    // that navigation: a tab beside it is the page's own.
    if (action.Follows)
        return action.URL == url && Within(opener.ActionTime, at, kLinkClickSeconds);
    switch (action.Kind) {
        case uaMenu:
            return action.URL == url && Within(opener.ActionTime, at, kMenuSeconds);
        case uaLink:
            if (LeadsSomewhere(action.URL, opener.URL))
                // A link's click belongs to the link: a tab of another address beside it is
                // the page's own.
                return action.URL == url && Within(opener.ActionTime, at, kLinkClickSeconds);
            break;
        case uaControl:
        case uaSubmit:
            break;
    }
    return SameSite(action.Origin, opener.URL) && Within(opener.ActionTime, at, kControlSeconds);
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
    // What the user started here may end in a navigation of this tab, through redirects.
    const bool navigates = action.Follows || action.Kind == uaControl ||
                           (action.Kind == uaLink && !LeadsSomewhere(action.URL, opener.URL));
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
    data.UserOpened = AskedFor(source, url, data.OpenTime);
    // The user's action went into this tab, not into a navigation of the opener.
    if (data.UserOpened)
        source.UserNavigationTime = 0;
    data.Order = ++order_;
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "OpenTab Tab[%d] Opener[%d] Popup[%d] Clicked[%d] URL[%s]",
                 {tab, opener, data.PopupWindow ? 1 : 0, data.UserOpened ? 1 : 0, data.URL});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
}

void TTabMonitor::CheckTabUnder(TTabId tab, TOpenerData& opener, std::string_view url,
                                const TNavigation& how) {
    const TDateTime now = clock_.Now();
    // The user's own navigation, wherever its redirects end; the page now shown has opened
    // no tab yet.
    const bool users = how.ByUser || ClickedRecently(opener, url) ||
                       Within(opener.UserNavigationTime, now, kUserNavigationSeconds);
    opener.UserNavigationTime = 0;
    const std::string shown = opener.URL;
    opener.URL = url;
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "OpenerNavigated Tab[%d] User[%d] URL[%s]", {tab, users ? 1 : 0, url});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
    if (users) {
        opener.OpenedTabTime = 0;
        return;
    }
    if (!Within(opener.OpenedTabTime, now, kTabUnderSeconds) || shown.empty() ||
        SiteOf(url) == SiteOf(shown))
        return;
    const TWinDescrList& allowIt = *main_.Forms.FormAllowIt->FrameWinDescr.List;
    if (main_.HoldKeyDown || allowIt.FindExact("", url) >= 0 || allowIt.FindMatch("", url) >= 0)
        return;
    opener.OpenedTabTime = 0;
    opener.URL = shown;
    if (OnCommand)
        OnCommand({taGoBack, tab, shown});
    main_.Forms.FormTheyWereClosed->FrameWinDescr.AddRecord("", url, 1, kTabMark);
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "Tab-under Tab[%d] URL[%s] Back To[%s]", {tab, url, shown});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
}

void TTabMonitor::TabCommitted(TTabId tab, std::string_view url, const TNavigation& how) {
    auto opener = openers_.find(tab);
    if (opener != openers_.end()) {
        CheckTabUnder(tab, opener->second, url, how);
        if (opener->second.URL != url)
            return;  // undone: the tab goes back to where it was
    }
    auto it = tabs_.find(tab);
    if (it == tabs_.end())
        return;
    TTabData& data = it->second;
    // The first page's title may have come before word of its commit did.
    const bool first = !data.Committed;
    // A window opened blank and sent on by its page: the address it goes to is the one the
    // user's link or control asked for, or not.
    if (!data.UserOpened && IsBlank(data.URL) && !IsBlank(url) && data.Opener >= 0) {
        auto source = openers_.find(data.Opener);
        if (source != openers_.end())
            data.UserOpened = AskedFor(source->second, url, data.OpenTime);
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
    Log(LogLevelEvent, "TitleChanged Tab[%d] Title[%s] URL[%s]", tab, data);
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
            else if (!data.Title.empty())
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
    int32_t exact = -1;
    if (Classify(data, exact) != cvLeave || main_.Forms.FormAllowIt->List().IsFixed(exact))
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
