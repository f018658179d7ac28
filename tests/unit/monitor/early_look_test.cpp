// The early look: a window the system announces is judged as the tick would judge it, before
// the tick; a storm of announcements costs one look; the tick alone still closes everything.
#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_TRUE(looks.Announce(0x100, 1000));
    for (HWnd wnd = 0x104; wnd < 0x104 + 4 * 1000; wnd += 4)
        EXPECT_FALSE(looks.Announce(wnd, 1000));  // the look asked for covers them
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
    EXPECT_TRUE(looks.Announce(0x200, 1065));  // a new announcement asks for a look again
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
        looks.Announce(0x100, 1000);
        looks.BeginLook(1000);
        looks.Looked(0x100, c.again);
        looks.EndLook(1000);
        if (c.lookAsked) {
            EXPECT_TRUE(looks.Announce(0x200, 1003));
        }
        EXPECT_EQ(looks.Answered(0x100, 1004), c.lookNow);
        const std::vector<HWnd>& due = looks.BeginLook(1004);
        EXPECT_EQ(std::find(due.begin(), due.end(), 0x100) != due.end(), c.dueAtOnce);
    }
    TEarlyLooks none;
    EXPECT_FALSE(none.Answered(0x300, 1000));  // never announced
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
                EXPECT_TRUE(w.Main().WindowAnnounced(wnd));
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
    EXPECT_TRUE(w.Main().WindowAnnounced(popup));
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
        EXPECT_TRUE(w.Main().WindowAnnounced(popup));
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
    EXPECT_TRUE(w.Main().WindowAnnounced(popup));
    EXPECT_EQ(w.RunLooks(popup, 40), -1);
    w.reader.SetHung(popup, false);
    EXPECT_EQ(w.RunLooks(popup), kAddressLookPeriodMs);
    EXPECT_EQ(World::Entries(w.program->FormTheyWereClosed.List()), "Prize|ads.example/|1;");
}

TEST(EarlyLook, AWindowThatWaitsForItsAddressIsJudgedAsSoonAsTheAnswerIsAnnounced) {
    LookWorld w;
    HWnd popup = w.OpenChrome("Prize", {true, true, false, false, "ads.example/"}, kNormal);
    w.reader.SetHung(popup, true);
    EXPECT_TRUE(w.Main().WindowAnnounced(popup));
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
        asked += w.Main().WindowAnnounced(storm.back()) ? 1 : 0;
    }
    // Announced in the storm and not kept: no look of its own, the tick closes it.
    HWnd popup = w.OpenExplorer("Prize - Microsoft Internet Explorer", "http://x/", kNormal, false);
    asked += w.Main().WindowAnnounced(popup) ? 1 : 0;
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
    EXPECT_TRUE(w.Main().WindowAnnounced(popup));
    EXPECT_EQ(w.Main().EarlyLook(), -1);
    w.Tick(3);
    EXPECT_TRUE(w.desktop.CloseRequests().empty());
}

}  // namespace
}  // namespace vellomar
