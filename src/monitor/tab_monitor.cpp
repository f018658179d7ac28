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

bool TTabMonitor::ClickedRecently(const TOpenerData& opener, std::string_view url) const {
    return opener.ClickTime != 0 &&
           clock_.Now() - opener.ClickTime < kLinkClickSeconds * kOneSecond &&
           opener.ClickedURL == url;
}

void TTabMonitor::LinkClicked(TTabId tab, std::string_view url) {
    TOpenerData& opener = Opener(tab);
    opener.ClickedURL = url;
    opener.ClickTime = clock_.Now();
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
    data.LinkClicked = ClickedRecently(source, url);
    data.Order = ++order_;
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "OpenTab Tab[%d] Opener[%d] Popup[%d] Clicked[%d] URL[%s]",
                 {tab, opener, data.PopupWindow ? 1 : 0, data.LinkClicked ? 1 : 0, data.URL});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
}

void TTabMonitor::CheckTabUnder(TTabId tab, TOpenerData& opener, std::string_view url) {
    const bool soon = opener.OpenedTabTime != 0 &&
                      clock_.Now() - opener.OpenedTabTime < kTabUnderSeconds * kOneSecond;
    if (!soon || opener.URL.empty() || SiteOf(url) == SiteOf(opener.URL) ||
        ClickedRecently(opener, url)) {
        opener.URL = url;
        return;
    }
    const TWinDescrList& allowIt = *main_.Forms.FormAllowIt->FrameWinDescr.List;
    if (main_.HoldKeyDown || allowIt.FindExact("", url) >= 0 || allowIt.FindMatch("", url) >= 0) {
        opener.URL = url;
        return;
    }
    opener.OpenedTabTime = 0;
    if (OnCommand)
        OnCommand({taGoBack, tab});
    main_.Forms.FormTheyWereClosed->FrameWinDescr.AddRecord("", url, 1, kTabMark);
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, "Tab-under Tab[%d] URL[%s] Back To[%s]", {tab, url, opener.URL});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
}

void TTabMonitor::TabCommitted(TTabId tab, std::string_view url) {
    auto opener = openers_.find(tab);
    if (opener != openers_.end()) {
        CheckTabUnder(tab, opener->second, url);
        if (opener->second.URL != url)
            return;  // undone: the tab goes back to where it was
    }
    auto it = tabs_.find(tab);
    if (it == tabs_.end())
        return;
    TTabData& data = it->second;
    // The first page's title may have come before word of its commit did.
    const bool first = !data.Committed;
    data.Committed = true;
    data.URL = url;
    if (first)
        return;
    // A new page: its title is not known until the page reports it.
    data.Title.clear();
    data.TitleTime = 0;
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

int32_t TTabMonitor::Classify(const TTabData& data, int32_t& index) const {
    if (data.Title.empty() || data.URL.empty())
        return cvNotReady;
    // A tab the user opened from a link is never closed for its look.
    return ClassifyByLists(*main_.Forms.FormAllowIt->FrameWinDescr.List,
                           *main_.Forms.FormCloseIt->FrameWinDescr.List, data.Title, data.URL,
                           data.PopupWindow || !data.LinkClicked, index);
}

void TTabMonitor::Judge(TTabId tab, TTabData& data) {
    TFrameWinDescr& closeIt = main_.Forms.FormCloseIt->FrameWinDescr;
    TFrameWinDescr& allowIt = main_.Forms.FormAllowIt->FrameWinDescr;
    const bool hold = main_.HoldKeyDown;
    int32_t index = -1;
    switch (Classify(data, index)) {
        case cvLeave:
            if (!hold && index < 0 && closeIt.List->FindExact(data.Title, data.URL) >= 0)
                CloseTab(tab, data);
            break;
        case cvCloseListed:
            if (!hold)
                CloseTab(tab, data);
            else if (index >= 0)
                closeIt.DeleteRecord(index);
            break;
        case cvPopupShape:
            if (!hold)
                CloseTab(tab, data);
            else
                allowIt.AddRecord(data.Title, data.URL, 1, kTabMark);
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

void TTabMonitor::TabRemoved(TTabId tab) {
    openers_.erase(tab);
    auto it = tabs_.find(tab);
    if (it == tabs_.end())
        return;
    TTabData data = std::move(it->second);
    tabs_.erase(it);
    Log(LogLevelEvent, "!!-->>CloseTabStart Tab[%d] Title[%s] URL[%s]", tab, data);
    // Nothing is learned from a tab we closed ourselves, nor while the keys let tabs through.
    if (data.CloseSent || main_.HoldKeyDown)
        return;
    const int32_t seconds = main_.Forms.FormOptions->MonitorTimeoutSeconds();
    if (!(clock_.Now() - data.OpenTime < seconds / kSecondsPerDay))
        return;
    int32_t exact = -1;
    if (Classify(data, exact) != cvLeave)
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
        if (data.TitleTime == 0 || data.CloseSent || now - data.TitleTime < kOneSecond)
            continue;
        data.TitleTime = 0;
        main_.Forms.FormTheyWereBrowsed->FrameWinDescr.AddRecord(data.Title, data.URL, 0, kTabMark);
        Log(LogLevelEvent, "+TheyWereBrowsed Tab[%d] Title[%s] URL[%s]", tab, data);
    }
}

}  // namespace vellomar
