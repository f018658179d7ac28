// The Recently Closed menu and the learned balloon: what pages' texts become on screen, what
// is reopened and how, and what one click undoes.
#include "monitor/recently_closed.h"

#include <gtest/gtest.h>

#include "support/utf8.h"
#include "world.h"

namespace vellomar {
namespace {

using test::World;

const std::string kFsi = "\u2068";
const std::string kPdi = "\u2069";

TEST(ShownText, PagesTextsStayPlainText) {
    const std::string longTitle(2000, 'x');
    struct Case {
        std::string text;
        std::string menu;  // between the isolate's marks
    } cases[] = {
        {"Plain", "Plain"},
        {"<b>Win</b> &amp; <script>", "<b>Win</b> &&amp; <script>"},
        {"Tom & Jerry &&", "Tom && Jerry &&&&"},
        {"&File", "&&File"},
        {"a\tb\r\nc\x7f", "a b  c "},
        {"ok \u202Egnp.exe", "ok  gnp.exe"},                           // shown in its own order
        {"x\u2069\u202Ay\u2067z", "x  y z"},                           // nor can it end the isolate
        {"\u05e9\u05dc\u05d5\u05dd 1", "\u05e9\u05dc\u05d5\u05dd 1"},  // right-to-left text stays
        {"line\u2028next\xC2\x85", "line next "},
        {"bad \xFF byte", "bad \uFFFD byte"},
        {longTitle, std::string(kShownTextChars, 'x') + "\u2026"},
        {std::string(59, 'a') + "\u00e9\u00e9", std::string(59, 'a') + "\u00e9\u2026"},
        {std::string(60, 'a'), std::string(60, 'a')},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const std::string menu = MenuItemText(c.text);
        EXPECT_EQ(menu, kFsi + c.menu + kPdi);
        EXPECT_TRUE(IsValidUtf8(menu));
    }
    // The balloon's text keeps "&" as it is.
    EXPECT_EQ(ShownText("A & B"), kFsi + "A & B" + kPdi);
}

TEST(RecentlyClosed, OnlyPlainWebAddressesAreReopened) {
    struct Case {
        std::string url;
        bool reopened;
    } cases[] = {
        {"http://ads.example/", true},
        {"HTTPS://Example.org/a?b=c&d", true},
        {"about:blank", true},
        {"http://", false},
        {"javascript:alert(1)", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"about:config", false},
        {"http://x/\" --disable-web-security \"", false},
        {"http://x/\r\ncalc", false},
        {"ftp://x/", false},
        {"", false},
        {" http://x/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(MayReopen(c.url), c.reopened);
        TRecentlyClosed recent;
        recent.Add("T", c.url, "C:\\Browser\\browser.exe");
        EXPECT_EQ(recent.Enabled(0), c.reopened);
        EXPECT_EQ(recent.ReopenArgs(0).empty(), !c.reopened);
    }
    // No program known: nothing to start.
    TRecentlyClosed recent;
    recent.Add("T", "http://x/", "");
    EXPECT_FALSE(recent.Enabled(0));
}

TEST(RecentlyClosed, TheLastTenNewestFirstTitleOrAddress) {
    TRecentlyClosed recent;
    for (int i = 0; i < 12; ++i)
        recent.Add(i == 11 ? "" : "T" + std::to_string(i), "http://" + std::to_string(i) + "/",
                   "b.exe");
    ASSERT_EQ(recent.Count(), kRecentlyClosedCount);
    EXPECT_EQ(recent.Label(0), kFsi + "http://11/" + kPdi);
    EXPECT_EQ(recent.Label(1), kFsi + "T10" + kPdi);
    EXPECT_EQ(recent.Item(9).Title, "T2");
}

TEST(RecentlyClosed, TheCommandLineIsTheQuotedProgramAndAddress) {
    EXPECT_EQ(QuotedCommandLine({"C:\\Program Files\\B\\b.exe", "http://x/?a=1&b=2"}),
              "\"C:\\Program Files\\B\\b.exe\" \"http://x/?a=1&b=2\"");
    // A backslash before the closing quote is doubled, so that it cannot escape it.
    EXPECT_EQ(QuotedCommandLine({"b.exe", "http://x/\\"}), "\"b.exe\" \"http://x/\\\\\"");
    EXPECT_EQ(QuotedCommandLine({"b.exe", "http://x/\"y"}), "");
    EXPECT_EQ(QuotedCommandLine({"b.exe", "http://x/\ny"}), "");
}

// A pop-up the monitor closed comes back from Recently Closed: the browser's own program with
// its address, and an Allow It entry that keeps the same pop-up next time.
TEST(RecentlyClosed, AReopenedPopupIsKeptNextTime) {
    World w;
    w.desktop.RemoveProcess(test::kExplorerPid);
    w.desktop.AddProcess(test::kExplorerPid, "C:\\Program Files\\IE\\IEXPLORE.EXE");
    w.Start();
    w.Tick();
    HWnd popup = w.OpenExplorer("Win a prize", "http://ads/", {0, 0, 200, 400});
    w.Tick();
    ASSERT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
    w.desktop.RemoveWindow(popup);
    w.Tick();
    TRecentlyClosed& recent = w.Main().RecentlyClosed;
    ASSERT_EQ(recent.Count(), 1u);
    EXPECT_TRUE(recent.Enabled(0));
    const std::vector<std::string> argv = w.Main().ReopenRecent(0);
    EXPECT_EQ(argv,
              (std::vector<std::string>{"C:\\Program Files\\IE\\IEXPLORE.EXE", "http://ads/"}));
    EXPECT_EQ(World::Entries(w.program->FormAllowIt.List()), "Win a prize|http://ads/|0;");
    // Chosen twice: still one entry.
    w.Main().ReopenRecent(0);
    EXPECT_EQ(w.program->FormAllowIt.List().Count(), 1);

    HWnd again = w.OpenExplorer("Win a prize", "http://ads/", {0, 0, 200, 400});
    w.Tick(3);
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
    EXPECT_TRUE(w.desktop.IsVisible(again));
}

TEST(RecentlyClosed, AWindowWithoutAPlainAddressIsNotReopened) {
    World w;
    w.desktop.RemoveProcess(test::kExplorerPid);
    w.desktop.AddProcess(test::kExplorerPid, "C:\\IE\\IEXPLORE.EXE");
    w.Start();
    w.Tick();
    w.OpenExplorer("Evil", "javascript:alert(1)", {0, 0, 200, 400});
    w.Tick();
    ASSERT_EQ(w.Main().RecentlyClosed.Count(), 1u);
    EXPECT_FALSE(w.Main().RecentlyClosed.Enabled(0));
    EXPECT_TRUE(w.Main().ReopenRecent(0).empty());
    EXPECT_TRUE(w.Main().ReopenRecent(5).empty());
    EXPECT_EQ(w.program->FormAllowIt.List().Count(), 0);
}

TEST(LearnedNotices, OneBalloonAMinuteTellsWhatWasLearnedMeanwhile) {
    TLearnedNotices notices;
    std::vector<TLearnedEntry> told;
    EXPECT_FALSE(notices.Due(0, told));
    notices.Learned("A", "http://a/");
    ASSERT_TRUE(notices.Due(1000, told));
    EXPECT_EQ(told.size(), 1u);
    notices.Learned("B", "http://b/");
    notices.Learned("C", "http://c/");
    EXPECT_FALSE(notices.Due(1000 + kLearnedNoticeGapMs - 1, told));
    ASSERT_TRUE(notices.Due(1000 + kLearnedNoticeGapMs, told));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].Title, "C");
    EXPECT_EQ(notices.TakeTold().size(), 2u);
    EXPECT_TRUE(notices.TakeTold().empty());
    // Bounded while no balloon may be shown.
    for (size_t i = 0; i < kLearnedPendingMax + 5; ++i)
        notices.Learned("X", "http://x/");
    EXPECT_EQ(notices.Pending(), kLearnedPendingMax);
}

// Quick closes in a row: the first is told at once, the three after it wait for the minute and
// are told by one balloon; its click takes exactly those three out of Close It.
TEST(LearnedNotices, TheBalloonsClickUndoesExactlyWhatItTold) {
    World w;
    w.Start();
    w.Tick();
    w.program->FormCloseIt.FrameWinDescr.AddRecord("Mine", "http://mine/", 0);
    const auto quickClose = [&](const std::string& title) {
        HWnd wnd = w.OpenExplorer(title, "http://" + title + "/");
        w.Tick();
        w.desktop.RemoveWindow(wnd);
        w.Tick();
    };
    quickClose("A");
    ASSERT_EQ(w.tray.undoNotices.size(), 1u);
    EXPECT_EQ(w.tray.undoNotices[0],
              "Vellomar learned to close: " + kFsi + "A" + kPdi + "\n\u2014 click to undo");
    quickClose("B");
    quickClose("C&D");
    quickClose("E");
    EXPECT_EQ(w.tray.undoNotices.size(), 1u);
    w.clock.AdvanceSeconds(60);
    w.Tick();
    ASSERT_EQ(w.tray.undoNotices.size(), 2u);
    EXPECT_EQ(w.tray.undoNotices[1], "Vellomar learned to close: " + kFsi + "B" + kPdi + ", " +
                                         kFsi + "C&D" + kPdi + " and 1 more\n\u2014 click to undo");
    w.Main().UndoLearned();
    EXPECT_EQ(World::Entries(w.program->FormCloseIt.List()), "Mine|http://mine/|0;A|http://A/|1;");
    // A second click has nothing left to undo.
    w.Main().UndoLearned();
    EXPECT_EQ(w.program->FormCloseIt.List().Count(), 2);
}

TEST(LearnedNotices, OptionsCanSwitchTheBalloonOff) {
    World w;
    w.Start();
    w.Tick();
    w.program->FormOptions.CheckBoxTellLearned.Checked = false;
    HWnd wnd = w.OpenExplorer("Quick", "http://q/");
    w.Tick();
    w.desktop.RemoveWindow(wnd);
    w.Tick(2);
    EXPECT_EQ(w.program->FormCloseIt.List().Count(), 1);
    EXPECT_TRUE(w.tray.undoNotices.empty());
}

}  // namespace
}  // namespace vellomar
