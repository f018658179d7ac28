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
    bool operator==(const TTabCommand&) const = default;
};

// An opener tab that goes to another site this soon after it opened a tab, with no click of
// the user's on a link there, is taken for a tab-under.
constexpr double kTabUnderSeconds = 2.0;
// A click on a link counts for the tab or the navigation that follows it this soon.
constexpr double kLinkClickSeconds = 2.0;
// Tabs held at most; the oldest goes first, so that a flood of reports cannot grow memory.
constexpr size_t kMaxTabs = 4096;
// Spare2 of a history or learned record made from a tab: older readers carry it unchanged.
constexpr std::string_view kTabMark = "tab";

// The site part of an address: the scheme and the host with its port, the host in lower
// case; "" when the address has none.
std::string SiteOf(std::string_view url);

class TTabMonitor {
public:
    // The main form gives the lists, the seconds of "Check window for", the hold-down keys
    // and the learned picture.
    TTabMonitor(TFormBrantor& main, const TClock& clock);

    // Carries the verdicts out; set by whoever talks to the extension.
    std::function<void(const TTabCommand&)> OnCommand;

    // The user clicked a link to url in tab (a real click, as the page cannot fake one).
    void LinkClicked(TTabId tab, std::string_view url);
    // A page in opener (at openerUrl) opened tab at url; popupWindow when it is a window of
    // the pop-up type (opened with size features).
    void TabOpened(TTabId tab, TTabId opener, std::string_view url, std::string_view openerUrl,
                   bool popupWindow);
    // The tab's top frame committed a page at url.
    void TabCommitted(TTabId tab, std::string_view url);
    // The page of the tab has this title now.
    void TabTitle(TTabId tab, std::string_view title);
    // The tab is gone: closed by the user, by us, or with its window.
    void TabRemoved(TTabId tab);
    // Ten times a second: a title that has stood for a second is a page browsed.
    void Tick();

    // The verdict for a tab, as ClassifyBrowser gives it for a window: Allow It, then the
    // pop-up look (a pop-up window, or a tab no link click of the user's opened), then Close
    // It. A tab without a title yet is not ready.
    int32_t ClassifyTab(TTabId tab, int32_t& index) const;

    size_t Count() const { return tabs_.size(); }
    bool Tracks(TTabId tab) const { return tabs_.count(tab) != 0; }

private:
    struct TTabData {
        TTabId Opener = -1;
        std::string URL;
        std::string Title;
        TDateTime OpenTime = 0;
        TDateTime TitleTime = 0;  // 0 once recorded as browsed
        bool PopupWindow = false;
        bool LinkClicked = false;
        bool CloseSent = false;
        bool Committed = false;
        uint64_t Order = 0;
    };
    struct TOpenerData {
        std::string URL;
        TDateTime OpenedTabTime = 0;
        std::string ClickedURL;
        TDateTime ClickTime = 0;
        uint64_t Order = 0;
    };

    int32_t Classify(const TTabData& data, int32_t& index) const;
    void Judge(TTabId tab, TTabData& data);
    void CloseTab(TTabId tab, TTabData& data);
    void CheckTabUnder(TTabId tab, TOpenerData& opener, std::string_view url);
    bool ClickedRecently(const TOpenerData& opener, std::string_view url) const;
    TOpenerData& Opener(TTabId tab);
    void Log(int32_t level, const char* pattern, TTabId tab, const TTabData& data);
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
};

}  // namespace vellomar
