// Pop-up tabs judged, learned from and recorded through the same lists as windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/tab_monitor.h"
#include "world.h"

namespace vellomar {
namespace {

using test::World;

constexpr TTabId kOpener = 7;
constexpr TTabId kTab = 12;
const std::string kPage = "http://news.example/";
const std::string kAdvert = "http://ads.example/landing?id=1";

struct TabWorld : World {
    std::vector<TTabCommand> commands;
    TabWorld() {
        Start();
        Tick();
        program->Tabs.OnCommand = [this](const TTabCommand& c) { commands.push_back(c); };
    }
    TTabMonitor& Tabs() { return program->Tabs; }
    TWinDescrList& CloseIt() { return program->FormCloseIt.List(); }
    TWinDescrList& AllowIt() { return program->FormAllowIt.List(); }
    TWinDescrList& Closed() { return program->FormTheyWereClosed.List(); }
    TWinDescrList& Browsed() { return program->FormTheyWereBrowsed.List(); }
    // An entry typed by the user.
    static void Add(TFormCloseIt& form, const std::string& title, const std::string& url) {
        form.List().AddDescr("", title, url, "", 0, 0, 0);
        form.FrameWinDescr.AppendRowsForRecords();
    }
    void AllowItEntry(const std::string& title, const std::string& url) {
        Add(program->FormAllowIt, title, url);
    }
    void CloseItEntry(const std::string& title, const std::string& url) {
        Add(program->FormCloseIt, title, url);
    }
    // A page in kOpener opens kTab at url, which then commits and reports its title.
    void Open(const std::string& url, const std::string& title, bool clicked, bool popup = false,
              TTabId tab = kTab) {
        if (clicked)
            Tabs().LinkClicked(kOpener, url);
        Tabs().TabOpened(tab, kOpener, url, kPage, popup);
        Tabs().TabCommitted(tab, url);
        Tabs().TabTitle(tab, title);
    }
};

TEST(TabMonitor, VerdictsFollowTheWindowRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> allowIt, closeIt;
        bool clicked, popup;
        const char* title;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"a tab a script opened looks like a pop-up", {}, {}, false, false, "Win a prize", true},
        {"a link the user clicked is kept", {}, {}, true, false, "Win a prize", false},
        {"a pop-up window is closed even after a click", {}, {}, true, true, "Win", true},
        {"an Allow It mask keeps a pop-up",
         {{"*", "http://ads.example/*"}},
         {},
         false,
         true,
         "Win",
         false},
        {"an exact Allow It entry keeps a pop-up",
         {{"Win", kAdvert}},
         {},
         false,
         false,
         "Win",
         false},
        {"a Close It mask closes a clicked link",
         {},
         {{"Win*", "*"}},
         true,
         false,
         "Win big",
         true},
        {"an exact Close It entry outranks an Allow It mask",
         {{"*", "http://ads.example/*"}},
         {{"Win", kAdvert}},
         true,
         false,
         "Win",
         true},
        {"a Close It mask yields to an Allow It mask",
         {{"*", "http://ads.example/*"}},
         {{"*", "*"}},
         true,
         false,
         "Win",
         false},
        {"a title with a percent sign is only text", {}, {}, false, false, "100% %s %n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        for (const auto& [title, url] : c.allowIt)
            w.AllowItEntry(title, url);
        for (const auto& [title, url] : c.closeIt)
            w.CloseItEntry(title, url);
        w.Open(kAdvert, c.title, c.clicked, c.popup);
        const std::vector<TTabCommand> expected =
            c.closed ? std::vector<TTabCommand>{{taClose, kTab}} : std::vector<TTabCommand>{};
        EXPECT_EQ(w.commands, expected);
        if (c.closed) {
            EXPECT_EQ(World::Entries(w.Closed()), std::string(c.title) + "|" + kAdvert + "|1;");
            EXPECT_EQ(w.Closed().GetDescr(0).Spare2, kTabMark);
        }
    }
}

TEST(TabMonitor, ATabIsJudgedOnlyOnceItHasATitleAndIsClosedOnce) {
    TabWorld w;
    w.Tabs().TabOpened(kTab, kOpener, kAdvert, kPage, false);
    w.Tabs().TabCommitted(kTab, kAdvert);
    EXPECT_TRUE(w.commands.empty());
    w.Tabs().TabTitle(kTab, "Advert");
    w.Tabs().TabTitle(kTab, "Advert, still loading");
    EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab}}));
    EXPECT_EQ(w.Closed().Count(), 1);
    // Reports about tabs that no page opened are not ours to judge.
    w.Tabs().TabTitle(99, "Something");
    w.Tabs().TabRemoved(99);
    EXPECT_EQ(w.commands.size(), 1u);
}

TEST(TabMonitor, ATitleBeforeWordOfTheFirstCommitStillCounts) {
    TabWorld w;
    w.Tabs().LinkClicked(kOpener, kAdvert);
    w.Tabs().TabOpened(kTab, kOpener, kAdvert, kPage, false);
    w.Tabs().TabTitle(kTab, "Story");
    w.Tabs().TabCommitted(kTab, kAdvert);
    w.Tabs().TabRemoved(kTab);
    EXPECT_EQ(World::Entries(w.CloseIt()), "Story|" + kAdvert + "|1;");
    // A later page of the tab is judged by its own title, once that arrives.
    w.Open(kPage, "Front page", true, false, kTab + 1);
    w.Tabs().TabCommitted(kTab + 1, kAdvert);
    EXPECT_TRUE(w.commands.empty());
    w.Tabs().TabTitle(kTab + 1, "Story");
    EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab + 1}}));
}

TEST(TabMonitor, AClickCountsOnlyForItsLinkAndOnlyForAMoment) {
    struct Case {
        const char* name;
        std::string clicked;
        double secondsBeforeOpen;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"the same link at once", kAdvert, 0.5, false},
        {"another link", "http://news.example/story", 0.5, true},
        {"the same link long before", kAdvert, 2.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        w.Tabs().LinkClicked(kOpener, c.clicked);
        w.clock.AdvanceSeconds(c.secondsBeforeOpen);
        w.Open(kAdvert, "Advert", false);
        EXPECT_EQ(w.commands.empty(), !c.closed);
    }
}

TEST(TabMonitor, HoldKeysLetATabThroughAndTeachAllowIt) {
    TabWorld w;
    w.Main().HoldKeyDown = true;
    w.Open(kAdvert, "Wanted pop-up", false, true);
    EXPECT_TRUE(w.commands.empty());
    EXPECT_EQ(World::Entries(w.AllowIt()), "Wanted pop-up|" + kAdvert + "|1;");
    EXPECT_EQ(w.AllowIt().GetDescr(0).Spare2, kTabMark);

    // Held over a clicked link with an exact Close It entry: the entry goes, the tab stays.
    w.CloseItEntry("Story", "http://news.example/story");
    w.Open("http://news.example/story", "Story", true, false, kTab + 1);
    EXPECT_TRUE(w.commands.empty());
    EXPECT_EQ(w.CloseIt().Count(), 0);

    // Let go, the taught pop-up is kept by its Allow It entry.
    w.Main().HoldKeyDown = false;
    w.Open(kAdvert, "Wanted pop-up", false, true, kTab + 2);
    EXPECT_TRUE(w.commands.empty());
}

TEST(TabMonitor, ATabClosedQuicklyIsLearnedAndClosedTheNextTime) {
    struct Case {
        const char* name;
        bool clicked;
        bool titled;
        bool hold;
        double secondsOpen;
        bool learned;
    };
    const std::vector<Case> cases = {
        {"closed within the seconds", true, true, false, 2.0, true},
        {"closed at the limit", true, true, false, 3.0, false},
        {"closed with the keys held", true, true, true, 1.0, false},
        {"closed before it had a title", true, false, false, 1.0, false},
        {"closed by us for its look", false, true, false, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        if (c.titled)
            w.Open(kAdvert, "Casino", c.clicked);
        else
            w.Tabs().TabOpened(kTab, kOpener, kAdvert, kPage, false);
        w.clock.AdvanceSeconds(c.secondsOpen);
        w.Main().HoldKeyDown = c.hold;
        w.Tabs().TabRemoved(kTab);
        EXPECT_FALSE(w.Tabs().Tracks(kTab));
        EXPECT_EQ(World::Entries(w.CloseIt()), c.learned ? "Casino|" + kAdvert + "|1;" : "");
        if (!c.learned)
            continue;
        EXPECT_EQ(w.CloseIt().GetDescr(0).Spare2, kTabMark);
        EXPECT_EQ(w.tray.Picture(), kPictureLearned);
        // The same link clicked again: closed for its Close It entry.
        w.commands.clear();
        w.Main().HoldKeyDown = false;
        w.Open(kAdvert, "Casino", true, false, kTab + 1);
        EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab + 1}}));
    }
}

TEST(TabMonitor, ALearnedTabLosesItsExactAllowItEntry) {
    TabWorld w;
    w.AllowItEntry("Casino", kAdvert);
    w.Open(kAdvert, "Casino", false);
    EXPECT_TRUE(w.commands.empty());
    w.Tabs().TabRemoved(kTab);
    EXPECT_EQ(w.AllowIt().Count(), 0);
    EXPECT_EQ(World::Entries(w.CloseIt()), "Casino|" + kAdvert + "|1;");
}

TEST(TabMonitor, ATabUnderIsUndone) {
    struct Case {
        const char* name;
        std::string target;
        double seconds;
        bool clickedTarget;
        bool allowed;
        bool openedTab;
        bool undone;
    };
    const std::vector<Case> cases = {
        {"another site within the moment", kAdvert, 1.0, false, false, true, true},
        {"the same site", "http://NEWS.example/page2", 1.0, false, false, true, false},
        {"another site later", kAdvert, 2.5, false, false, true, false},
        {"a link the user clicked there", kAdvert, 1.0, true, false, true, false},
        {"an allowed address", kAdvert, 1.0, false, true, true, false},
        {"no tab opened", kAdvert, 1.0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        if (c.allowed)
            w.AllowItEntry("*", "http://ads.example/*");
        if (c.openedTab) {
            // The user clicks a link that opens the story in a new tab: it is kept.
            w.Open("http://news.example/story", "Story", true);
        } else {
            w.Tabs().LinkClicked(kOpener, "http://news.example/story");
        }
        w.clock.AdvanceSeconds(c.seconds);
        if (c.clickedTarget)
            w.Tabs().LinkClicked(kOpener, c.target);
        w.Tabs().TabCommitted(kOpener, c.target);
        const std::vector<TTabCommand> expected =
            c.undone ? std::vector<TTabCommand>{{taGoBack, kOpener}} : std::vector<TTabCommand>{};
        EXPECT_EQ(w.commands, expected);
        EXPECT_EQ(World::Entries(w.Closed()), c.undone ? "|" + kAdvert + "|1;" : "");
        if (!c.undone)
            continue;
        // Back on its page, the opener is not taken for a tab-under again.
        w.Tabs().TabCommitted(kOpener, kPage);
        w.Tabs().TabCommitted(kOpener, "http://other.example/");
        EXPECT_EQ(w.commands.size(), 1u);
    }
}

TEST(TabMonitor, ATitleThatStandsASecondIsBrowsedOnce) {
    TabWorld w;
    w.Open("http://news.example/story", "Story", true);
    w.Tick(5);
    w.Tabs().TabTitle(kTab, "Story, updated");
    w.Tick(9);
    EXPECT_EQ(w.Browsed().Count(), 0);
    w.Tick(2);
    EXPECT_EQ(World::Entries(w.Browsed()), "Story, updated|http://news.example/story|0;");
    EXPECT_EQ(w.Browsed().GetDescr(0).Spare2, kTabMark);
    w.Tick(20);
    EXPECT_EQ(w.Browsed().Count(), 1);
    // A page we closed is not a page browsed.
    w.Open(kAdvert, "Advert", false, false, kTab + 1);
    w.Tick(20);
    EXPECT_EQ(w.Browsed().Count(), 1);
}

TEST(TabMonitor, AFloodOfReportsKeepsABoundedNumberOfTabs) {
    TabWorld w;
    for (TTabId tab = 1; tab <= static_cast<TTabId>(kMaxTabs) + 50; ++tab)
        w.Tabs().TabOpened(tab, tab + 100000, kAdvert, kPage, false);
    EXPECT_EQ(w.Tabs().Count(), kMaxTabs);
    EXPECT_FALSE(w.Tabs().Tracks(1));
    EXPECT_TRUE(w.Tabs().Tracks(static_cast<TTabId>(kMaxTabs) + 50));
}

TEST(TabMonitor, SiteOfAnAddress) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://News.Example/a?b#c", "http://news.example"},
        {"https://user:pw@host.example:8080/x", "https://host.example:8080"},
        {"http://host.example", "http://host.example"},
        {"http://host.example?q", "http://host.example"},
        {"about:blank", ""},
        {"", ""},
        {"://nohost", ""},
        {"http:///path", ""},
    };
    for (const auto& [url, site] : cases)
        EXPECT_EQ(SiteOf(url), site) << url;
}

}  // namespace
}  // namespace vellomar
