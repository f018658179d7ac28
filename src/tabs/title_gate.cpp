/*
 * Thins out the title messages of each tab and passes other messages on. A title goes out at once
 * when the tab's interval is over; within the interval it is held, and a newer one replaces it.
 * Offer releases a tab's held title before another message about that tab, which keeps their
 * order. Time comes from the caller: NextDueMs tells when to call Due, and Flush empties the gate
 * without waiting.
 */
#include "tabs/title_gate.h"

#include <algorithm>
#include <utility>

#include "tabs/tab_protocol.h"

namespace vellomar {

void TTitleGate::Offer(std::string message, int64_t nowMs, std::vector<std::string>& out) {
    TTabEvent event;
    try {
        event = ParseTabEvent(message);
    } catch (const TProtocolError&) {
        // Not one of the extension's messages: the program refuses it; it holds nothing up.
        out.push_back(std::move(message));
        return;
    }
    switch (event.Kind) {
        case tkTitle:
            Title(event.Tab, std::move(message), std::move(event.Title), nowMs, out);
            return;
        case tkBye:
            // Held titles go out ahead of the bye, since the relay's tabs are dropped when it is
            // handled.
            Flush(out);
            break;
        case tkHello:
            break;
        case tkOpened:
            // The opener's held title goes first, then the fall through releases the new tab's
            // own.
            ReleaseTab(event.Opener, nowMs, out);
            [[fallthrough]];
        case tkClick:
        case tkOpens:
        case tkCommitted:
        case tkRemoved:
            ReleaseTab(event.Tab, nowMs, out);
            break;
    }
    if (event.Kind == tkRemoved) {
        // The held title was released above, so forgetting the tab loses no message.
        tabs_.erase(event.Tab);
    } else if (event.Kind == tkOpened || event.Kind == tkCommitted) {
        // A new page: its title is news even when the last page had the same.
        auto it = tabs_.find(event.Tab);
        // Timed and LastMs stay, so the same title is no longer dropped as a repeat but still
        // waits out the interval.
        if (it != tabs_.end())
            it->second.Relayed = false;
    }
    out.push_back(std::move(message));
}

void TTitleGate::Title(TTabId id, std::string message, std::string title, int64_t nowMs,
                       std::vector<std::string>& out) {
    // May add another tab's held title to out, when room has to be made.
    TTab& tab = Find(id, nowMs, out);
    if (tab.Holding) {
        ++replaced_;
        if (tab.Relayed && title == tab.LastTitle) {
            tab.Holding = false;  // back to what the program has
            tab.HeldMessage.clear();
            tab.HeldTitle.clear();
            return;
        }
        // HeldOrder and LastMs stay as they were, so a page that keeps changing its title cannot
        // put off its release.
        tab.HeldMessage = std::move(message);
        tab.HeldTitle = std::move(title);
        return;
    }
    if (tab.Relayed && title == tab.LastTitle) {
        ++repeats_;
        return;
    }
    // A clock set back lets the title go as well.
    if (tab.Timed && nowMs >= tab.LastMs && nowMs - tab.LastMs < kTitleIntervalMs) {
        // For a title relayed at 5000, one at 5000 + kTitleIntervalMs goes out and one a
        // millisecond earlier is held. Timed keeps a tab that has sent nothing from being measured
        // against a LastMs that is no real time.
        tab.Holding = true;
        tab.HeldMessage = std::move(message);
        tab.HeldTitle = std::move(title);
        tab.HeldOrder = ++order_;
        return;
    }
    tab.Relayed = tab.Timed = true;
    tab.LastTitle = std::move(title);
    tab.LastMs = nowMs;
    out.push_back(std::move(message));
}

void TTitleGate::Release(TTab& tab, int64_t nowMs, std::vector<std::string>& out) {
    if (!tab.Holding)
        return;
    tab.Holding = false;
    tab.Relayed = tab.Timed = true;
    tab.LastTitle = std::move(tab.HeldTitle);
    // A moved-from string has unspecified content, so it is cleared explicitly.
    tab.HeldTitle.clear();
    tab.LastMs = nowMs;
    out.push_back(std::move(tab.HeldMessage));
    tab.HeldMessage.clear();
}

// Looks the tab up without creating it, unlike Find.
void TTitleGate::ReleaseTab(TTabId id, int64_t nowMs, std::vector<std::string>& out) {
    auto it = tabs_.find(id);
    if (it != tabs_.end())
        Release(it->second, nowMs, out);
}

TTitleGate::TTab& TTitleGate::Find(TTabId id, int64_t nowMs, std::vector<std::string>& out) {
    auto it = tabs_.find(id);
    if (it != tabs_.end())
        return it->second;
    if (tabs_.size() >= kMaxTabs) {
        auto oldest = std::min_element(
            tabs_.begin(), tabs_.end(),
            [](const auto& a, const auto& b) { return a.second.LastMs < b.second.LastMs; });
        // The tab with the smallest LastMs makes room, and its held title is sent before the entry
        // goes.
        Release(oldest->second, nowMs, out);
        tabs_.erase(oldest);
    }
    return tabs_[id];
}

void TTitleGate::Due(int64_t nowMs, std::vector<std::string>& out) {
    // Collected first and sorted by HeldOrder, so that titles leave in the order their holding
    // began, not in the order of tabs_. The pointers stay good because Release neither adds nor
    // removes tabs.
    std::vector<std::pair<uint64_t, TTab*>> due;
    for (auto& [id, tab] : tabs_)
        if (tab.Holding && (nowMs - tab.LastMs >= kTitleIntervalMs || nowMs < tab.LastMs))
            due.emplace_back(tab.HeldOrder, &tab);
    std::sort(due.begin(), due.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, tab] : due)
        Release(*tab, nowMs, out);
}

void TTitleGate::Flush(std::vector<std::string>& out) {
    std::vector<std::pair<uint64_t, TTab*>> held;
    for (auto& [id, tab] : tabs_)
        if (tab.Holding)
            held.emplace_back(tab.HeldOrder, &tab);
    std::sort(held.begin(), held.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Passing the tab's own LastMs leaves its interval where it was, as no current time is given
    // here.
    for (auto& [order, tab] : held)
        Release(*tab, tab->LastMs, out);
}

// The earliest due time, or -1 when nothing is held. Titles held for tabs last relayed at 1000 and
// 1500 give 1000 + kTitleIntervalMs.
int64_t TTitleGate::NextDueMs() const {
    int64_t next = -1;
    for (const auto& [id, tab] : tabs_)
        if (tab.Holding) {
            const int64_t due = tab.LastMs + kTitleIntervalMs;
            if (next < 0 || due < next)
                next = due;
        }
    return next;
}

size_t TTitleGate::Held() const {
    return static_cast<size_t>(
        std::count_if(tabs_.begin(), tabs_.end(), [](const auto& t) { return t.second.Holding; }));
}

}  // namespace vellomar
