// The relay's gate for tab titles: repeats are not relayed, a tab's titles go out at most four
// times a second and its last one always arrives, and no title comes after a message that
// followed it. The clock is the test's: times are given in milliseconds.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabs/title_gate.h"

namespace vellomar {
namespace {

// Expected messages are built by the same helpers as the offered ones, so an equal text also shows
// that the gate passed the message on unchanged.
std::string Title(int tab, const std::string& title) {
    return nlohmann::json{{"type", "title"}, {"tab", tab}, {"title", title}}.dump();
}

// The message names two tabs. For the gate the opener matters too: a title held for it must go out
// first.
std::string Opened(int tab, int opener) {
    return nlohmann::json{{"type", "opened"},
                          {"tab", tab},
                          {"opener", opener},
                          {"url", "http://a.example/"},
                          {"openerUrl", "http://b.example/"},
                          {"popup", true}}
        .dump();
}

std::string Committed(int tab) {
    return nlohmann::json{{"type", "committed"}, {"tab", tab}, {"url", "http://a.example/"}}.dump();
}

std::string Click(int tab) {
    return nlohmann::json{{"type", "click"}, {"tab", tab}, {"url", "http://a.example/x"}}.dump();
}

std::string Removed(int tab) {
    return nlohmann::json{{"type", "removed"}, {"tab", tab}}.dump();
}

// Gives what this one call let out. The gate appends to the vector it is handed, so tests that
// want the whole order pass the same vector each time.
std::vector<std::string> Offer(TTitleGate& gate, const std::string& message, int64_t nowMs) {
    std::vector<std::string> out;
    gate.Offer(message, nowMs, out);
    return out;
}

TEST(TitleGate, ABusyTabsTitlesGoOutFourTimesASecondAndItsLastOneArrives) {
    // Three tabs, each retitled every millisecond for two seconds; the timer fires when due.
    TTitleGate gate;
    std::vector<std::pair<int64_t, std::string>> sent;
    auto take = [&](const std::vector<std::string>& out, int64_t now) {
        for (const std::string& m : out)
            sent.emplace_back(now, m);
    };
    for (int64_t now = 0; now < 2000; ++now) {
        for (int tab = 1; tab <= 3; ++tab)
            take(Offer(gate, Title(tab, "T" + std::to_string(now)), now), now);
        // A negative NextDueMs means that no title is waiting. The timer is tried after the three
        // offers, so it sends the newest title of that millisecond.
        if (gate.NextDueMs() >= 0 && gate.NextDueMs() <= now) {
            std::vector<std::string> due;
            gate.Due(now, due);
            take(due, now);
        }
    }
    // The loop ends at 1999 with T1999 held for each tab. Its due time is 2000, an interval after
    // the titles sent at 1750, and Due at that moment must empty the gate.
    const int64_t last = gate.NextDueMs();
    ASSERT_GE(last, 1999);
    std::vector<std::string> due;
    gate.Due(last, due);
    take(due, last);
    EXPECT_EQ(gate.Held(), 0u);

    for (int tab = 1; tab <= 3; ++tab) {
        std::vector<int64_t> times;
        std::string lastTitle;
        for (const auto& [when, message] : sent) {
            const auto json = nlohmann::json::parse(message);
            if (json["tab"] == tab) {
                times.push_back(when);
                lastTitle = json["title"];
            }
        }
        EXPECT_EQ(lastTitle, "T1999") << "tab " << tab;
        ASSERT_FALSE(times.empty());
        // The limit is on the gap between any two neighbours, which is stricter than a count of
        // four in each second.
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], TTitleGate::kTitleIntervalMs) << "tab " << tab;
        // At an interval of 250 the titles go at 0, 250 and so on to 1750, which makes 8, and the
        // trailing one at 2000 is the ninth.
        EXPECT_LE(times.size(), 9u) << "two seconds and the trailing one";
    }
}

TEST(TitleGate, ATitleEqualToTheLastOneRelayedIsNotRelayedAgainOnThatPage) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, int64_t>> Messages;  // offered, at
        std::vector<std::string> Relayed;                       // what went out, in order
    };
    // In the first case the repeat at 900 is past the interval, so it is its equal text that stops
    // it. In the second, A is relayed, B is held, and the A at 20 cancels B: the page shows again
    // what was last relayed, so the removal goes alone. A commit or a removal makes the gate
    // forget the last title, and the same text goes out again.
    const TCase cases[] = {
        {"a repeat at once and later",
         {{Title(1, "A"), 0}, {Title(1, "A"), 10}, {Title(1, "A"), 900}},
         {Title(1, "A")}},
        {"a held title that went back to the relayed one",
         {{Title(1, "A"), 0}, {Title(1, "B"), 10}, {Title(1, "A"), 20}, {Removed(1), 30}},
         {Title(1, "A"), Removed(1)}},
        {"the same title on a new page",
         {{Title(1, "A"), 0}, {Committed(1), 400}, {Title(1, "A"), 800}},
         {Title(1, "A"), Committed(1), Title(1, "A")}},
        {"tabs are apart",
         {{Title(1, "A"), 0}, {Title(2, "A"), 1}},
         {Title(1, "A"), Title(2, "A")}},
        {"a removed tab's id starts anew",
         {{Title(1, "A"), 0}, {Removed(1), 1}, {Title(1, "A"), 2}},
         {Title(1, "A"), Removed(1), Title(1, "A")}},
    };
    for (const TCase& c : cases) {
        TTitleGate gate;
        std::vector<std::string> out;
        for (const auto& [message, at] : c.Messages)
            gate.Offer(message, at, out);
        // Flush lets out whatever is still held, so a repeat that was kept by mistake would appear
        // in the comparison.
        gate.Flush(out);
        EXPECT_EQ(out, c.Relayed) << c.Name;
    }
}

TEST(TitleGate, AHeldTitleGoesBeforeTheNextMessageAboutItsTab) {
    struct TCase {
        const char* Name;
        std::string Next;
        std::vector<std::string> Relayed;  // after the first title
    };
    // A message about the tab, or the goodbye, which ends them all, pushes the held title out
    // ahead of itself. If the title came later, it would be read as belonging to the new page or
    // to a tab already gone. A malformed message is passed on as it is and releases nothing.
    const TCase cases[] = {
        {"a removal", Removed(1), {Title(1, "B"), Removed(1)}},
        {"a commit", Committed(1), {Title(1, "B"), Committed(1)}},
        {"a click", Click(1), {Title(1, "B"), Click(1)}},
        {"an opening from it", Opened(5, 1), {Title(1, "B"), Opened(5, 1)}},
        {"the browser's bye", R"({"type":"bye"})", {Title(1, "B"), R"({"type":"bye"})"}},
        // Another tab's message does not wait for the held title, nor release it.
        {"another tab's removal", Removed(2), {Removed(2)}},
        {"a hello", R"({"type":"hello"})", {R"({"type":"hello"})"}},
        {"a message not of ours", R"({"type":"title","tab":1})", {R"({"type":"title","tab":1})"}},
    };
    for (const TCase& c : cases) {
        TTitleGate gate;
        std::vector<std::string> out;
        gate.Offer(Title(1, "A"), 0, out);
        ASSERT_EQ(out, std::vector<std::string>{Title(1, "A")}) << c.Name;
        out.clear();
        // The first title went at 0, so B has to wait until 0 + 250.
        gate.Offer(Title(1, "B"), 100, out);
        EXPECT_TRUE(out.empty()) << c.Name;
        EXPECT_EQ(gate.NextDueMs(), TTitleGate::kTitleIntervalMs) << c.Name;
        // At 120 the title is not due yet, so only the message itself can have released it.
        gate.Offer(c.Next, 120, out);
        EXPECT_EQ(out, c.Relayed) << c.Name;
    }
}

TEST(TitleGate, HeldTitlesGoWhenDueInTheOrderTheyWereHeldAndAClockSetBackLetsThemGo) {
    TTitleGate gate;
    std::vector<std::string> out;
    gate.Offer(Title(2, "A"), 0, out);
    gate.Offer(Title(1, "A"), 50, out);
    gate.Offer(Title(1, "B"), 60, out);  // due at 300
    gate.Offer(Title(2, "B"), 70, out);  // due at 250
    out.clear();
    // One millisecond before the earliest due time, nothing may go.
    gate.Due(249, out);
    EXPECT_TRUE(out.empty());
    // Both are due by now, and they go in the order they were held: tab 1 was held at 60 and tab 2
    // at 70, although tab 2 fell due earlier.
    gate.Due(300, out);
    EXPECT_EQ(out, (std::vector<std::string>{Title(1, "B"), Title(2, "B")}));

    out.clear();
    // Tab 1 was last sent at 300, so this title is held until 550.
    gate.Offer(Title(1, "C"), 310, out);
    EXPECT_TRUE(out.empty());
    // A time before the last sending cannot be measured against the interval. The title goes at
    // once, since waiting for 550 on a clock set back could hold it for very long.
    gate.Due(10, out);  // the clock went back
    EXPECT_EQ(out, std::vector<std::string>{Title(1, "C")});
}

TEST(TitleGate, EndlessTabIdsStayWithinItsBoundAndLoseNoTitle) {
    TTitleGate gate;
    size_t relayed = 0;
    // Three times as many tabs as the gate keeps, so it must forget old ones while they still hold
    // a title.
    const int tabs = static_cast<int>(TTitleGate::kMaxTabs) * 3;
    for (int tab = 0; tab < tabs; ++tab) {
        std::vector<std::string> out;
        gate.Offer(Title(tab, "A"), tab, out);
        gate.Offer(Title(tab, "B"), tab, out);  // held
        // Counts also the titles of other tabs that were let out to make room.
        relayed += out.size();
        EXPECT_LE(gate.Tabs(), TTitleGate::kMaxTabs);
    }
    std::vector<std::string> out;
    gate.Flush(out);
    // Each tab offered two different titles, so both must have come out by now: the A at once, the
    // B when its tab was forgotten or at the Flush.
    EXPECT_EQ(relayed + out.size(), 2u * tabs);
}

TEST(TitleGate, TheHeldTitlesOfManyBusyTabsGatherIntoAFewWritesASecond) {
    // Twenty tabs retitled in turn, a title every millisecond, for three seconds; the relay
    // lets the due titles go kGatherMs after the first of them is due, as vellomar-host does.
    TTitleGate gate;
    // The titles let out at one moment count as one write, so the number of keys is the number of
    // writes.
    std::map<int64_t, size_t> writes;  // when the relay wrote: how many titles
    std::map<int, int64_t> lastSent;
    auto sent = [&](const std::vector<std::string>& out, int64_t now) {
        if (out.empty())
            return;
        writes[now] += out.size();
        for (const std::string& m : out) {
            const int tab = nlohmann::json::parse(m)["tab"];
            // A tab's first title has no earlier one to be measured against.
            if (lastSent.count(tab)) {
                EXPECT_GE(now - lastSent[tab], TTitleGate::kTitleIntervalMs) << "tab " << tab;
            }
            lastSent[tab] = now;
        }
    };
    for (int64_t now = 0; now < 3000; ++now) {
        std::vector<std::string> out;
        // Each tab gets a new title every 20 ms, and the first titles go out at 0 to 19, one by
        // one. The due times are therefore spread over 20 ms as well.
        gate.Offer(Title(static_cast<int>(now % 20), "T" + std::to_string(now)), now, out);
        // Waiting a little past the first due time lets the titles due just after it go in the
        // same write. With no wait, twenty tabs could mean up to twenty writes in each interval.
        if (gate.NextDueMs() >= 0 && gate.NextDueMs() + TTitleGate::kGatherMs <= now)
            gate.Due(now, out);
        sent(out, now);
    }
    // Counts the writes of the last two seconds, when the first, ungathered titles are over. At an
    // interval of 250 the bound is 2 * 1000 / 250 = 8.
    size_t late = 0;
    for (const auto& [when, count] : writes)
        late += when >= 1000 ? 1 : 0;
    // After the first second, about one write every kTitleIntervalMs + kGatherMs, each with
    // every tab's title.
    EXPECT_LE(late, 2 * 1000 / TTitleGate::kTitleIntervalMs);
    EXPECT_EQ(lastSent.size(), 20u);
}

}  // namespace
}  // namespace vellomar
