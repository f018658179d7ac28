#pragma once
// The relay's gate for the titles of tabs: a page that retitles itself in a loop must not
// reach the program at the rate it writes. A title equal to the last one relayed for its tab
// (on the same page) is not relayed again, and a tab's titles go out at most once every
// kTitleIntervalMs: one that comes sooner is held, a later one replaces it, and the held one
// goes when its time is up, so the last title of a busy tab always arrives. Every other message
// about a tab (an opening, a commit, a click, a removal) has that tab's held title go first,
// and a bye has every held title go first, so that no title comes after what followed it.
// What a message is comes from the strict parser, never from its bytes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tabs/tab_monitor.h"

namespace vellomar {

class TTitleGate {
public:
    static constexpr int64_t kTitleIntervalMs = 250;
    // The relay waits this long past a held title's time before it lets the due ones go, so
    // that the titles of many busy tabs gather into one write instead of one each.
    static constexpr int64_t kGatherMs = 25;
    // Tabs remembered; beyond that the one relayed longest ago is forgotten (a held title of
    // it goes first), so that ids without end cannot grow the relay.
    static constexpr size_t kMaxTabs = 1024;

    // The messages to relay now for message at nowMs, in order, appended to out: held titles
    // that must go before it and the message itself, or nothing when it is held or repeats.
    void Offer(std::string message, int64_t nowMs, std::vector<std::string>& out);
    // The held titles whose time is up at nowMs, in the order they were held.
    void Due(int64_t nowMs, std::vector<std::string>& out);
    // Every held title, in the order held: the browser let the relay go.
    void Flush(std::vector<std::string>& out);
    // When the next held title is due; -1 when none is held.
    int64_t NextDueMs() const;

    size_t Held() const;
    size_t Tabs() const { return tabs_.size(); }
    // Titles not relayed: repeats of the last one, and held ones that a later one replaced.
    uint64_t Repeats() const { return repeats_; }
    uint64_t Replaced() const { return replaced_; }

private:
    struct TTab {
        bool Relayed = false;  // a title of this page went out: LastTitle holds it
        std::string LastTitle;
        bool Timed = false;  // a title of the tab went out, at LastMs
        int64_t LastMs = 0;
        bool Holding = false;
        std::string HeldMessage;
        std::string HeldTitle;
        uint64_t HeldOrder = 0;
    };
    void Title(TTabId tab, std::string message, std::string title, int64_t nowMs,
               std::vector<std::string>& out);
    // The tab's held title goes out, if there is one.
    void Release(TTab& tab, int64_t nowMs, std::vector<std::string>& out);
    void ReleaseTab(TTabId tab, int64_t nowMs, std::vector<std::string>& out);
    TTab& Find(TTabId tab, int64_t nowMs, std::vector<std::string>& out);

    std::map<TTabId, TTab> tabs_;
    uint64_t order_ = 0;
    uint64_t repeats_ = 0;
    uint64_t replaced_ = 0;
};

}  // namespace vellomar
