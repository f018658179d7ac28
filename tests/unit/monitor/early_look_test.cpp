// The early look: a window the system announces is judged as the tick would judge it, before
// the tick; a storm of announcements costs one look; the tick alone still closes everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "monitor/early_look.h"
#include "sim/sim_address_reader.h"
#include "world.h"

namespace vellomar {
namespace {

using test::World;

constexpr uint32_t kChromePid = 300;
constexpr uint32_t kOtherPid = 400;
constexpr TRect kNarrow{0, 0, 200, 300};
constexpr TRect kNormal{0, 0, 800, 600};

TEST(EarlyLooks, AWindowIsLookedAtAtItsStepsAndAStormAsksForOneLook) {
    TEarlyLooks looks;
    EXPECT_TRUE(looks.Announce(0x100, TWindowChange::Created, 1000));
    for (HWnd wnd = 0x104; wnd < 0x104 + 4 * 1000; wnd += 4)
        EXPECT_FALSE(
            looks.Announce(wnd, TWindowChange::Created, 1000));  // the look asked for covers them
    EXPECT_EQ(looks.Waiting(), kMaxEarlyLookWindows);
    EXPECT_EQ(looks.Dropped(), 1000 - kMaxEarlyLookWindows + 1);

    EXPECT_EQ(looks.BeginLook(1000).size(), static_cast<size_t>(kMaxEarlyLookWindows));
    for (int32_t i = 1; i < kMaxEarlyLookWindows; ++i)
        looks.Looked(0x100 + 4 * static_cast<HWnd>(i), TLookAgain::No);
    EXPECT_EQ(looks.EndLook(1000), 10);
    EXPECT_EQ(looks.Waiting(), 1);

    // A look that comes late (a coarse timer) is followed by the next step not yet passed.
    EXPECT_EQ(looks.BeginLook(1016), std::vector<HWnd>{0x100});
    EXPECT_EQ(looks.EndLook(1016), 14);
    EXPECT_EQ(looks.BeginLook(1030).size(), 1u);
    EXPECT_EQ(looks.EndLook(1030), 30);
    // A window that waits for its address is looked at every period, within the span.
    EXPECT_EQ(looks.BeginLook(1060).size(), 1u);
    looks.Looked(0x100, TLookAgain::ForAddress);
    EXPECT_EQ(looks.EndLook(1060), kAddressLookPeriodMs);
    EXPECT_TRUE(looks.Announce(0x200, TWindowChange::Created,
                               1065));  // a new announcement asks for a look again
    EXPECT_EQ(looks.BeginLook(1065), std::vector<HWnd>{0x200});
    EXPECT_EQ(looks.EndLook(1065), 5);  // the waiting window is due first
    looks.BeginLook(1000 + kAddressLookSpanMs);
    looks.Looked(0x100, TLookAgain::ForAddress);
    EXPECT_EQ(looks.EndLook(1000 + kAddressLookSpanMs), -1);  // span over, steps passed
    EXPECT_EQ(looks.Waiting(), 0);
}

TEST(EarlyLooks, AnAnswerMakesAWindowThatWaitsForItDueAtOnce) {
    struct Case {
        const char* what;
        TLookAgain again;  // what the first look found the window to need
        bool lookAsked;    // another window was announced since, its look not begun
        bool lookNow;      // Answered asks for a look
        bool dueAtOnce;    // the window is in the look begun at the answer
    };
    const Case cases[] = {
        {"waits for its address", TLookAgain::ForAddress, false, true, true},
        {"waits for its address, a look already asked", TLookAgain::ForAddress, true, false, true},
        {"judged already", TLookAgain::Scheduled, false, false, false},
        {"not a browser's window", TLookAgain::No, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEarlyLooks looks;
        looks.Announce(0x100, TWindowChange::Created, 1000);
        looks.BeginLook(1000);
        looks.Looked(0x100, c.again);
        looks.EndLook(1000);
        if (c.lookAsked) {
            EXPECT_TRUE(looks.Announce(0x200, TWindowChange::Created, 1003));
        }
        EXPECT_EQ(looks.Answered(0x100, 1004), c.lookNow);
        const std::vector<HWnd>& due = looks.BeginLook(1004);
        EXPECT_EQ(std::find(due.begin(), due.end(), 0x100) != due.end(), c.dueAtOnce);
    }
    TEarlyLooks none;
    EXPECT_FALSE(none.Answered(0x300, 1000));  // never announced
}

// Runs the looks as the platform does, on a millisecond grid: the posted message when an
// announcement asks for one, the one-shot timer after each look. Every window due is found to
// need again what the case says.
struct LookDriver {
    TEarlyLooks looks;
    TLookAgain again = TLookAgain::Scheduled;
    bool asked = false;
    int64_t timerAt = -1;
    std::map<HWnd, std::vector<int64_t>> seen;  // the times of each window's looks

    void Announce(HWnd wnd, TWindowChange change, int64_t nowMs) {
        asked = looks.Announce(wnd, change, nowMs) || asked;
    }
    void Run(int64_t nowMs) {
        if (!asked && (timerAt < 0 || nowMs < timerAt))
            return;
        asked = false;
        for (HWnd wnd : looks.BeginLook(nowMs)) {
            seen[wnd].push_back(nowMs);
            looks.Looked(wnd, again);
        }
        const int32_t next = looks.EndLook(nowMs);
        timerAt = next < 0 ? -1 : nowMs + next;
    }
};

TEST(EarlyLooks, AWindowThatRenamesItselfInALoopIsLookedAtOnlyAtItsFirstChanges) {
    constexpr HWnd kStorm = 0x100;
    constexpr HWnd kNew = 0x200;
    constexpr int64_t kLast = kEarlyLookDelaysMs.back();
    struct Case {
        const char* what;
        bool created;          // its creation announced at 0
        int64_t renamesFrom;   // renamed every 5 ms from then for 2 s
        int64_t createdAgain;  // a new window under its handle announced then; -1: none
        TLookAgain again;
        std::vector<std::pair<int64_t, int64_t>> spans;  // when its looks may be
    };
    const Case cases[] = {
        {"renamed from its first moments", true, 5, -1, TLookAgain::Scheduled, {{0, 5 + kLast}}},
        {"renamed from later on",
         true,
         500,
         -1,
         TLookAgain::Scheduled,
         {{0, kLast}, {500, 500 + kLast}}},
        {"its creation not seen", false, 0, -1, TLookAgain::Scheduled, {{0, kLast}}},
        {"its handle taken by a new window",
         true,
         5,
         1500,
         TLookAgain::Scheduled,
         {{0, 5 + kLast}, {1500, 1505 + kLast}}},  // and the new one's first renaming
        {"waiting for its address",
         true,
         5,
         -1,
         TLookAgain::ForAddress,
         {{0, 5 + kAddressLookSpanMs}}},
        {"a browser's window not shown yet", true, 5, -1, TLookAgain::Becoming, {{0, 5 + kLast}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LookDriver d;
        d.again = c.again;
        for (int64_t now = 0; now <= 2500; ++now) {
            if (now == 0 && c.created)
                d.Announce(kStorm, TWindowChange::Created, now);
            if (now >= c.renamesFrom && now < c.renamesFrom + 2000 &&
                (now - c.renamesFrom) % 5 == 0)
                d.Announce(kStorm, TWindowChange::Renamed, now);
            if (now == c.createdAgain)
                d.Announce(kStorm, TWindowChange::Created, now);
            if (now == 2200)
                d.Announce(kNew, TWindowChange::Created, now);
            d.Run(now);
        }
        const std::vector<int64_t>& looks = d.seen[kStorm];
        ASSERT_FALSE(looks.empty());
        EXPECT_EQ(looks.front(), 0);
        for (int64_t at : looks) {
            SCOPED_TRACE(at);
            EXPECT_TRUE(std::any_of(c.spans.begin(), c.spans.end(), [at](const auto& span) {
                return at >= span.first && at <= span.second;
            }));
        }
        // The storm still goes on: a new window is looked at as it comes.
        ASSERT_FALSE(d.seen[kNew].empty());
        EXPECT_EQ(d.seen[kNew].front(), 2200);
    }
}

TEST(EarlyLooks, TheWindowsServedAreRememberedWithinBounds) {
    TEarlyLooks looks;
    // Many windows, each announced once: the memory keeps its bound.
    for (HWnd wnd = 4; wnd <= 4 * 10000; wnd += 4) {
        looks.Announce(wnd, TWindowChange::Created, wnd);
        looks.BeginLook(wnd);
        looks.Looked(wnd, TLookAgain::No);
        looks.EndLook(wnd);
    }
    EXPECT_LE(looks.Served(), kMaxServedWindows);
    EXPECT_EQ(looks.Waiting(), 0);

    // A window past its looks is let go, until it has been quiet long enough to be forgotten:
    // its handle may belong to a new window by then.
    constexpr int64_t kAt = 100000;
    EXPECT_TRUE(looks.Announce(0x100, TWindowChange::Created, kAt));
    looks.BeginLook(kAt);
    looks.EndLook(kAt + kEarlyLookDelaysMs.back());
    looks.Announce(0x100, TWindowChange::Renamed, kAt + 100);  // its first renaming
    looks.BeginLook(kAt + 100);
    looks.EndLook(kAt + 100 + kEarlyLookDelaysMs.back());
    EXPECT_FALSE(looks.Announce(0x100, TWindowChange::Renamed, kAt + 200));
    EXPECT_FALSE(looks.Announce(0x100, TWindowChange::Renamed, kAt + 199 + kServedForgetMs));
    EXPECT_EQ(looks.Waiting(), 0);
    EXPECT_TRUE(looks.Announce(0x100, TWindowChange::Renamed, kAt + 199 + 2 * kServedForgetMs));
    EXPECT_EQ(looks.Waiting(), 1);
    // Its first showing starts its looks too, once.
    constexpr int64_t kShown = kAt + 11199;
    looks.BeginLook(kShown);
    looks.Looked(0x100, TLookAgain::No);
    looks.EndLook(kShown);
    EXPECT_TRUE(looks.Announce(0x100, TWindowChange::Shown, kShown));
    looks.BeginLook(kShown);
    looks.EndLook(kShown + 100);
    EXPECT_FALSE(looks.Announce(0x100, TWindowChange::Shown, kShown + 200));
}

// A world after its first tick, with Chrome whose address fields the simulated reader shows.
struct LookWorld : World {
    sim::TSimAddressReader reader;
    int32_t looks = 0;
    LookWorld() {
        desktop.AddProcess(kChromePid, "chrome.exe");
        desktop.AddProcess(kOtherPid, "notepad.exe");
        Start();
        program->BrowserRegistry.SetAddressReader(reader);
        Tick();
    }
    HWnd OpenChrome(const std::string& title, const sim::TSimField& field, TRect rect) {
        HWnd wnd = desktop.AddTopLevel(kChromePid, "Chrome_WidgetWin_1", "", rect);
        reader.SetField(wnd, field);
        desktop.SetText(wnd, title + " - Google Chrome");
        return wnd;
    }
    // Runs the looks the monitor asks for, moving the clock to each, for at most spanMs after
    // the first; the milliseconds from the first look to the close request of wnd, -1 for none.
    int32_t RunLooks(HWnd wnd, int32_t spanMs = 90) {
        int32_t elapsed = 0;
        for (;;) {
            ++looks;
            const int32_t next = Main().EarlyLook();
            if (Closed(wnd))
                return elapsed;
            if (next < 0 || elapsed + next > spanMs)
                return -1;
            clock.AdvanceSeconds(next / 1000.0);
            elapsed += next;
        }
    }
    bool Closed(HWnd wnd) {
        const auto& requests = desktop.CloseRequests();
        return std::find(requests.begin(), requests.end(), wnd) != requests.end();
    }
};

TEST(EarlyLook, AnAnnouncedWindowGetsTheTicksVerdictBeforeTheTick) {
    const sim::TSimField readOnly{true, true, false, false, "ads.example/prize"};
    const sim::TSimField editable{true, false, false, false, "news.example/"};
    struct Case {
        const char* what;
        bool chrome;
        const char* title;
        sim::TSimField field;  // Chrome
        TRect rect;
        bool addressVisible;  // Explorer
        bool closed;
    };
    const Case cases[] = {
        {"an Explorer pop-up without address bar", false, "Prize", {}, kNormal, false, true},
        {"an Explorer page", false, "News", {}, kNormal, true, false},
        {"an Explorer page on the Close It list", false, "Casino", {}, kNormal, true, true},
        {"a narrow Chrome pop-up", true, "Prize", readOnly, kNarrow, true, true},
        {"a Chrome pop-up that only its read-only field gives away", true, "Prize", readOnly,
         kNormal, true, true},
        {"a Chrome page", true, "News", editable, kNormal, true, false},
        {"a narrow Chrome page of a site on the Allow It list",
         true,
         "Bank",
         {true, false, false, false, "bank.example/login"},
         kNarrow,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string verdicts[2];
        for (int early = 0; early < 2; ++early) {
            LookWorld w;
            w.program->FormCloseIt.FrameWinDescr.AddRecord("Casino*", "*", 0);
            w.program->FormAllowIt.FrameWinDescr.AddRecord("*", "bank.example/*", 0);
            w.clock.AdvanceSeconds(0.03);  // created between two ticks
            HWnd wnd = c.chrome
                           ? w.OpenChrome(c.title, c.field, c.rect)
                           : w.OpenExplorer(std::string(c.title) + " - Microsoft Internet Explorer",
                                            "http://x/", c.rect, c.addressVisible);
            if (early) {
                EXPECT_TRUE(w.Main().WindowAnnounced(wnd, TWindowChange::Created));
                const int32_t after = w.RunLooks(wnd);
                EXPECT_EQ(after >= 0, c.closed);
                EXPECT_LE(after, kEarlyLookDelaysMs[1]);  // at once, or not at all
            }
            w.Tick(3);
            verdicts[early] = World::Entries(w.program->FormTheyWereClosed.List()) + "/" +
                              World::Entries(w.program->FormAllowIt.List());
            EXPECT_EQ(w.Closed(wnd), c.closed);
            EXPECT_LE(w.desktop.CloseRequests().size(), 1u);
        }
        EXPECT_EQ(verdicts[1], verdicts[0]);
    }
}

TEST(EarlyLook, AWindowShownAfterItsCreationIsJudgedAtAFollowUpLook) {
    // Wine announces the creation only: the follow-up looks see the window once shown.
    LookWorld w;
    HWnd popup = w.OpenExplorer("Prize - Microsoft Internet Explorer", "http://x/", kNormal, false);
    w.desktop.SetVisible(popup, false);
    EXPECT_TRUE(w.Main().WindowAnnounced(popup, TWindowChange::Created));
    EXPECT_EQ(w.Main().EarlyLook(), kEarlyLookDelaysMs[1]);
    EXPECT_EQ(w.program->BrowserRegistry.IndexOfWnd(popup), -1);  // not taken while hidden
    w.desktop.SetVisible(popup, true);
    w.clock.AdvanceSeconds(kEarlyLookDelaysMs[1] / 1000.0);
    EXPECT_EQ(w.RunLooks(popup), 0);
}

TEST(EarlyLook, AWindowShownBetweenTheStepsIsJudgedWithinALookPeriod) {
    // Shown after its creation, where Wine announces no showing: judged within a period of
    // being shown while the steps last; a browser's window that is never shown is let go.
    struct Case {
        const char* what;
        int32_t shownAtMs;  // -1: never
    };
    const Case cases[] = {
        {"shown before the second step", 4},
        {"shown between the second and the third step", 13},
        {"shown between the third and the last step", 35},
        {"never shown", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LookWorld w;
        HWnd popup =
            w.OpenExplorer("Prize - Microsoft Internet Explorer", "http://x/", kNormal, false);
        w.desktop.SetVisible(popup, false);
        EXPECT_TRUE(w.Main().WindowAnnounced(popup, TWindowChange::Created));
        int32_t elapsed = 0;
        int32_t closedAt = -1;
        for (;;) {
            if (c.shownAtMs >= 0 && elapsed >= c.shownAtMs)
                w.desktop.SetVisible(popup, true);
            ++w.looks;
            const int32_t next = w.Main().EarlyLook();
            if (w.Closed(popup)) {
                closedAt = elapsed;
                break;
            }
            if (next < 0)
                break;
            w.clock.AdvanceSeconds(next / 1000.0);
            elapsed += next;
        }
        if (c.shownAtMs < 0) {
            EXPECT_EQ(closedAt, -1);
            EXPECT_LE(elapsed, kEarlyLookDelaysMs.back());
            EXPECT_LE(w.looks, kEarlyLookDelaysMs.back() / kBecomingLookPeriodMs + 1);
        } else {
            EXPECT_GE(closedAt, c.shownAtMs);
            EXPECT_LE(closedAt, c.shownAtMs + kBecomingLookPeriodMs);
        }
    }
}

TEST(EarlyLook, AChromeWindowThatWaitsForItsAddressIsJudgedWhenTheReadComes) {
    LookWorld w;
    HWnd popup = w.OpenChrome("Prize", {true, true, false, false, "ads.example/"}, kNormal);
    w.reader.SetHung(popup, true);
    EXPECT_TRUE(w.Main().WindowAnnounced(popup, TWindowChange::Created));
    EXPECT_EQ(w.RunLooks(popup, 40), -1);
    w.reader.SetHung(popup, false);
    EXPECT_EQ(w.RunLooks(popup), kAddressLookPeriodMs);
    EXPECT_EQ(World::Entries(w.program->FormTheyWereClosed.List()), "Prize|ads.example/|1;");
}

TEST(EarlyLook, AWindowThatWaitsForItsAddressIsJudgedAsSoonAsTheAnswerIsAnnounced) {
    LookWorld w;
    HWnd popup = w.OpenChrome("Prize", {true, true, false, false, "ads.example/"}, kNormal);
    w.reader.SetHung(popup, true);
    EXPECT_TRUE(w.Main().WindowAnnounced(popup, TWindowChange::Created));
    EXPECT_EQ(w.RunLooks(popup, 25), -1);
    w.clock.AdvanceSeconds(0.003);  // between two of its looks
    w.reader.SetHung(popup, false);
    EXPECT_TRUE(w.Main().AddressAnswered(popup));
    EXPECT_EQ(w.RunLooks(popup), 0);
    EXPECT_EQ(World::Entries(w.program->FormTheyWereClosed.List()), "Prize|ads.example/|1;");
}

TEST(EarlyLook, AStormCostsOneLookAndTheTickClosesWhatTheLooksLeft) {
    LookWorld w;
    std::vector<HWnd> storm;
    int32_t asked = 0;
    for (int i = 0; i < 1000; ++i) {
        storm.push_back(w.desktop.AddTopLevel(kOtherPid, "tooltips_class32", "", kNarrow));
        asked += w.Main().WindowAnnounced(storm.back(), TWindowChange::Created) ? 1 : 0;
    }
    // Announced in the storm and not kept: no look of its own, the tick closes it.
    HWnd popup = w.OpenExplorer("Prize - Microsoft Internet Explorer", "http://x/", kNormal, false);
    asked += w.Main().WindowAnnounced(popup, TWindowChange::Created) ? 1 : 0;
    EXPECT_EQ(asked, 1);
    w.desktop.ResetCalls();
    EXPECT_EQ(w.RunLooks(popup), -1);
    EXPECT_EQ(w.looks, 1);  // the other program's windows are let go at the first look
    EXPECT_LE(w.desktop.Calls().ProcessIdOf, static_cast<uint64_t>(kMaxEarlyLookWindows));
    EXPECT_EQ(w.desktop.Calls().TakeProcessSnapshot, 0u);
    w.Tick();
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
}

TEST(EarlyLook, NoWindowIsJudgedBeforeTheFirstTick) {
    // The first tick leaves the windows that were there when the program started.
    World w;
    w.Start();
    HWnd popup = w.OpenExplorer("Prize - Microsoft Internet Explorer", "http://x/", kNormal, false);
    EXPECT_TRUE(w.Main().WindowAnnounced(popup, TWindowChange::Created));
    EXPECT_EQ(w.Main().EarlyLook(), -1);
    w.Tick(3);
    EXPECT_TRUE(w.desktop.CloseRequests().empty());
}

}  // namespace
}  // namespace vellomar
