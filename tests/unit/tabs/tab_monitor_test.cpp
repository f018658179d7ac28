// Pop-up tabs judged, learned from and recorded through the same lists as windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tabs/tab_monitor.h"
#include "monitor/world.h"

namespace vellomar {
namespace {

using test::World;

constexpr TTabId kOpener = 7;
constexpr TTabId kTab = 12;
// The opener's page and the advert are on different sites. Several rules below depend on that,
// such as the undoing of a tab-under, which spares a move within one site.
const std::string kPage = "http://news.example/";
const std::string kAdvert = "http://ads.example/landing?id=1";

// A started program with a fake clock, whose tab commands are collected instead of reaching a
// browser. The tests build a new one for each case, so that list entries, clicks and clock time of
// one case cannot decide the next.
struct TabWorld : World {
    std::vector<TTabCommand> commands;
    TabWorld() {
        // OnCommand is set after Start and the first Tick, so commands holds only what is sent
        // from then on. The lambda captures this and therefore writes into the object at this
        // address.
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
        // The record goes straight into the list, so the form's rows are appended afterwards to
        // keep the two in step.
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
        // The click has to be reported before the opening, because the opening is matched against
        // clicks already known. With clicked false the tab looks like one that a script opened.
        // The opener itself reports no commit here; its page is known only from the kPage passed
        // to TabOpened.
        if (clicked)
            Tabs().LinkClicked(kOpener, url);
        Tabs().TabOpened(tab, kOpener, url, kPage, popup);
        Tabs().TabCommitted(tab, url);
        Tabs().TabTitle(tab, title);
    }
};

// Puts the rules in order of rank. An exact Close It entry beats an Allow It mask, an Allow It
// mask beats a Close It mask, and both lists beat the look of the tab, whether clicked or not. The
// look decides only when no entry matches.
TEST(TabMonitor, VerdictsFollowTheWindowRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> allowIt, closeIt;
        bool clicked, popup;
        const char* title;
        bool closed;
        // Closed before its title came: the verdict did not need it.
        bool untitled = false;
    };
    const std::vector<Case> cases = {
        {"a tab a script opened looks like a pop-up", {}, {}, false, false, "Win", true, true},
        {"a link the user clicked is kept", {}, {}, true, false, "Win a prize", false},
        {"a window the user's link opened is kept, whatever its size",
         {},
         {},
         true,
         true,
         "Win",
         false},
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
        {"a title with a percent sign is only text",
         {},
         {{"100%*", "*"}},
         true,
         false,
         "100% %s %n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entries have to be in the lists before Open, since the verdict may already fall at
        // the commit inside it.
        TabWorld w;
        for (const auto& [title, url] : c.allowIt)
            w.AllowItEntry(title, url);
        for (const auto& [title, url] : c.closeIt)
            w.CloseItEntry(title, url);
        w.Open(kAdvert, c.title, c.clicked, c.popup);
        // Comparing the whole list also catches a second close of the same tab or a command for
        // another one.
        const std::vector<TTabCommand> expected =
            c.closed ? std::vector<TTabCommand>{{taClose, kTab}} : std::vector<TTabCommand>{};
        EXPECT_EQ(w.commands, expected);
        if (c.closed) {
            EXPECT_EQ(World::Entries(w.Closed()),
                      std::string(c.untitled ? "" : c.title) + "|" + kAdvert + "|1;");
            EXPECT_EQ(w.Closed().GetDescr(0).Spare2, kTabMark);
        }
    }
}

// The opening alone brings no command; the commit does. The two titles that follow belong to a tab
// whose close has already been sent, and they must add neither a command nor a second record to
// the closed list.
TEST(TabMonitor, ATabIsJudgedOnceItsPageCommittedAndIsClosedOnce) {
    TabWorld w;
    w.Tabs().TabOpened(kTab, kOpener, kAdvert, kPage, false);
    EXPECT_TRUE(w.commands.empty());
    w.Tabs().TabCommitted(kTab, kAdvert);
    EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab}}));
    w.Tabs().TabTitle(kTab, "Advert");
    w.Tabs().TabTitle(kTab, "Advert, still loading");
    EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab}}));
    EXPECT_EQ(w.Closed().Count(), 1);
    // Reports about tabs that no page opened are not ours to judge.
    w.Tabs().TabTitle(99, "Something");
    w.Tabs().TabRemoved(99);
    EXPECT_EQ(w.commands.size(), 1u);
}

// Reports can arrive out of order. The title that came before the first commit must survive that
// commit, because the quick close is learned under it: the entry reads "Story" and not an empty
// title.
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
    // The tab moves on to an address that now has an exact Close It entry titled "Story". The
    // title still held is "Front page", which belongs to the page before, so the verdict has to
    // wait. Using the old title would decide the matter wrongly, and the next line checks that
    // nothing was sent yet.
    w.Tabs().TabCommitted(kTab + 1, kAdvert);
    EXPECT_TRUE(w.commands.empty());
    w.Tabs().TabTitle(kTab + 1, "Story");
    EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab + 1}}));
}

TEST(TabMonitor, AClickCountsOnlyForItsLinkAndOnlyForAMoment) {
    struct Case {
        const char* name;
        std::string clicked;
        // A click still counts after 0.5 s and no longer after 2.5 s; the cases stay clear of the
        // exact limit.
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
        // Called with clicked false, so that Open reports no click of its own and the one above is
        // the only click that can keep the tab.
        w.Open(kAdvert, "Advert", false);
        EXPECT_EQ(w.commands.empty(), !c.closed);
    }
}

TEST(TabMonitor, HoldKeysLetATabThroughAndTeachAllowIt) {
    TabWorld w;
    // The flag stays set until the test clears it, so both openings below happen with the keys
    // held.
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
    // An unclicked pop-up would be closed for its look, as in the first test. That no command
    // comes shows that the entry taught above is in force with the keys released.
    w.Open(kAdvert, "Wanted pop-up", false, true, kTab + 2);
    EXPECT_TRUE(w.commands.empty());
}

// A tab that the user closes soon after it opened teaches a Close It entry. The time has to be
// below the limit: 2.0 s teaches, exactly 3.0 s does not. Held keys, a missing title, or a close
// that the program itself ordered each prevent the learning.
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
        // The tab is forgotten whether or not its close taught anything.
        EXPECT_FALSE(w.Tabs().Tracks(kTab));
        EXPECT_EQ(World::Entries(w.CloseIt()), c.learned ? "Casino|" + kAdvert + "|1;" : "");
        if (!c.learned)
            continue;
        EXPECT_EQ(w.CloseIt().GetDescr(0).Spare2, kTabMark);
        EXPECT_EQ(w.tray.Picture(), kPictureLearned);
        // The same link clicked again: closed for its Close It entry.
        w.commands.clear();
        w.Main().HoldKeyDown = false;
        // Clicked again, so the click alone would keep the tab; the close can only come from the
        // learned entry.
        w.Open(kAdvert, "Casino", true, false, kTab + 1);
        EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab + 1}}));
    }
}

// A page picks its own title: one with an asterisk at either end would be a wildcard in the
// list, so the tab path refuses it as the window path does, with the same log line. An asterisk
// inside is only text.
TEST(TabMonitor, AWildcardTitleIsNeverLearnedFromATab) {
    // Each row is tried on both ways of learning, since both write a title chosen by the page into
    // a list. An asterisk at the end of the address is refused just like one at either end of the
    // title.
    struct Case {
        const char* title;
        std::string url;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"*", "about:blank", false}, {"* *", kAdvert, false},          {"*Casino", kAdvert, false},
        {"Casino*", kAdvert, false}, {"Casino", kAdvert + "*", false}, {"Cas*no", kAdvert, true},
    };
    for (const Case& c : cases) {
        // With hold true the tab is an unclicked pop-up and the title would go to Allow It. With
        // hold false it is a clicked tab, closed with no time passed, and the title would go to
        // Close It.
        for (const bool hold : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + " " + c.url + (hold ? " held" : " closed quickly"));
            TabWorld w;
            w.Main().HoldKeyDown = hold;
            // Held, the pop-up is let through and taught; else the user closes the tab at once.
            w.Open(c.url, c.title, !hold, hold);
            if (!hold) {
                w.commands.clear();
                w.Tabs().TabRemoved(kTab);
            }
            // What a successful learning would write. For "Cas*no" this entry must appear; for the
            // other rows the list has to stay empty.
            const std::string entry = std::string(c.title) + "|" + c.url + "|1;";
            EXPECT_EQ(World::Entries(hold ? w.AllowIt() : w.CloseIt()), c.listed ? entry : "");
            bool refused = false;
            for (const std::string& line : w.EventLines())
                refused = refused ||
                          line == "Not listed, its texts would match other pages: Tab[12] Title[" +
                                      std::string(c.title) + "] URL[" + c.url + "]";
            // The log line and the list have to agree: a refusal is logged exactly when nothing
            // was listed, so neither a silent refusal nor a false one passes.
            EXPECT_EQ(refused, !c.listed);
        }
    }
}

// The tab is not clicked, so the exact Allow It entry is all that keeps it open. The user then
// closes it at once. Learning has to remove that entry as well as add the Close It one, or two
// exact entries for the same page would contradict each other.
TEST(TabMonitor, ALearnedTabLosesItsExactAllowItEntry) {
    TabWorld w;
    w.AllowItEntry("Casino", kAdvert);
    w.Open(kAdvert, "Casino", false);
    EXPECT_TRUE(w.commands.empty());
    w.Tabs().TabRemoved(kTab);
    EXPECT_EQ(w.AllowIt().Count(), 0);
    EXPECT_EQ(World::Entries(w.CloseIt()), "Casino|" + kAdvert + "|1;");
}

// A tab-under is a page that opens a tab and then sends its own tab to another site, leaving the
// advert beneath. It is recognised by an opening shortly before the opener's commit: 1.0 s is
// close enough, 2.5 s is not. The same-site case writes the host as NEWS, so hosts have to be
// compared without regard to case.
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
            // The click is reported but no tab follows it, so the opener's move to another site
            // has no opening to be tied to and stands.
            w.Tabs().LinkClicked(kOpener, "http://news.example/story");
        }
        w.clock.AdvanceSeconds(c.seconds);
        // Reported after the wait and right before the commit, so that this click is fresh and
        // names the address the opener goes to.
        if (c.clickedTarget)
            w.Tabs().LinkClicked(kOpener, c.target);
        w.Tabs().TabCommitted(kOpener, c.target);
        // The command names the opener, not the new tab, and carries the page to return to.
        const std::vector<TTabCommand> expected =
            c.undone ? std::vector<TTabCommand>{{taGoBack, kOpener, kPage}}
                     : std::vector<TTabCommand>{};
        EXPECT_EQ(w.commands, expected);
        // An undone navigation is recorded like a closed pop-up, under the address of the advert
        // and with an empty title, since none was reported for that page.
        EXPECT_EQ(World::Entries(w.Closed()), c.undone ? "|" + kAdvert + "|1;" : "");
        if (!c.undone)
            continue;
        // Back on its page, the opener is not taken for a tab-under again.
        w.Tabs().TabCommitted(kOpener, kPage);
        // Another site again, with no time passed on the clock. Without the opening having been
        // used up by the first undo, this commit would be undone too and the tab could be sent
        // back over and over.
        w.Tabs().TabCommitted(kOpener, "http://other.example/");
        EXPECT_EQ(w.commands.size(), 1u);
    }
}

// A tick is a tenth of a second. The title set after 5 ticks starts the second anew: 9 ticks later
// it has stood 0.9 s and nothing is recorded, although the page has been open 1.4 s. Two more
// ticks make 1.1 s and the record appears, under the later title. Twenty further ticks add no
// second record.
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
    // The advert is closed for its look at the commit inside Open. The tab is not removed here, so
    // its title stands for 2 s and must still not be recorded.
    w.Tick(20);
    EXPECT_EQ(w.Browsed().Count(), 1);
}

// Opens 50 tabs more than are kept. The count has to stop at kMaxTabs, with tab 1 given up and the
// newest still tracked, so that endless reports cannot grow the table. Each tab gets an opener of
// its own, tab + 100000, so the bound does not rest on a shared opener.
TEST(TabMonitor, AFloodOfReportsKeepsABoundedNumberOfTabs) {
    TabWorld w;
    for (TTabId tab = 1; tab <= static_cast<TTabId>(kMaxTabs) + 50; ++tab)
        w.Tabs().TabOpened(tab, tab + 100000, kAdvert, kPage, false);
    EXPECT_EQ(w.Tabs().Count(), kMaxTabs);
    EXPECT_FALSE(w.Tabs().Tracks(1));
    EXPECT_TRUE(w.Tabs().Tracks(static_cast<TTabId>(kMaxTabs) + 50));
}

// Whether a tab or window a page opened is what the user asked for: only Close It closes those;
// the others are pop-ups.
TEST(TabMonitor, WhatTheUserAskedForIsKept) {
    const std::string share = "http://share.example/post?u=1";
    const std::string signIn = "https://accounts.provider.example/auth";
    struct Case {
        const char* name;
        bool acted;
        // In braces: the kind of action, the address of the link or form, the origin of the frame
        // it happened in (empty for the page itself), and whether the click is followed in a tab
        // that already exists. That last flag matters: a tab opened beside a followed link is not
        // what the click asked for.
        TUserAction action;
        // A pressed button still counts after 4.5 s at most in these cases and no longer at 5.5 s.
        // The context menu of a link still counts at 8 s, since the user may take a while to
        // choose from it.
        double secondsBeforeOpen;
        std::string opened;
        bool popupWindow;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"a link's own tab", true, {uaLink, kAdvert}, 0.2, kAdvert, false, true},
        {"a link's own window, sized by its page", true, {uaLink, share}, 0.2, share, true, true},
        {"a link in a frame of another site",
         true,
         {uaLink, kAdvert, "https://player.example"},
         0.2,
         kAdvert,
         false,
         true},
        {"a same-site button's sized window", true, {uaControl}, 0.3, kAdvert, true, true},
        {"a sign-in button's provider window", true, {uaControl}, 0.3, signIn, true, true},
        {"a button in a frame of the same site",
         true,
         {uaControl, "", "http://comments.news.example"},
         0.3,
         kAdvert,
         false,
         true},
        {"a link that leads nowhere is a button",
         true,
         {uaLink, "javascript:void(0)"},
         0.3,
         kAdvert,
         false,
         true},
        {"a link to a mere #", true, {uaLink, kPage + "#"}, 0.3, kAdvert, false, true},
        {"a form submitted into a new tab",
         true,
         {uaSubmit, "http://news.example/search"},
         0.3,
         "http://news.example/search?q=x",
         false,
         true},
        {"the link's context menu, chosen a while later",
         true,
         {uaMenu, kAdvert},
         8.0,
         kAdvert,
         false,
         true},
        {"a click on no control", false, {}, 0.2, kAdvert, false, false},
        // A control in a frame of another site (sign in, pay) opens a window of that site.
        {"a provider's button in its frame, to the provider's site",
         true,
         {uaControl, "", "https://pay.provider.example"},
         0.3,
         "https://pay.provider.example/checkout",
         true,
         true},
        {"a provider's button in its frame, to its other host",
         true,
         {uaControl, "", "https://provider.example"},
         0.3,
         signIn,
         true,
         true},
        {"a form submitted in a provider's frame, to its site",
         true,
         {uaSubmit, "https://provider.example/pay", "https://provider.example"},
         0.3,
         "https://provider.example/pay",
         false,
         true},
        {"a button in an advert's frame, to another site",
         true,
         {uaControl, "", "http://ads.example"},
         0.2,
         "http://casino.example/",
         true,
         false},
        {"a click on no control in an advert's frame that looks clickable",
         true,
         {uaPointer, "", "http://ads.example"},
         0.2,
         kAdvert,
         true,
         false},
        {"a key in an advert's frame",
         true,
         {uaKey, "", "http://ads.example"},
         0.2,
         kAdvert,
         true,
         false},
        // As long as the browser's own user activation.
        {"a button's window after a slow server", true, {uaControl}, 3.0, kAdvert, true, true},
        {"a link to nowhere's window after a slow server",
         true,
         {uaLink, kPage + "#"},
         4.5,
         kAdvert,
         false,
         true},
        {"a window long after a click on no control", false, {}, 3.0, kAdvert, false, false},
        // A link to nowhere follows nothing, whatever its target.
        {"a link to a mere # of the top document",
         true,
         {uaLink, kPage + "#", "", true},
         0.3,
         kAdvert,
         false,
         true},
        {"a link to another page's #, beside an advert",
         true,
         {uaLink, "http://news.example/other#top", "", true},
         0.3,
         kAdvert,
         false,
         false},
        {"a key with Ctrl, Alt or Meta in the page", true, {uaKey}, 0.3, kAdvert, true, true},
        {"a key in a frame of the same site",
         true,
         {uaKey, "", "http://www.news.example"},
         0.3,
         kAdvert,
         false,
         true},
        {"an element of the page that shows itself clickable",
         true,
         {uaPointer},
         0.3,
         "http://news.example/product/7",
         false,
         true},
        {"a tab beside a link the click followed",
         true,
         {uaLink, "http://news.example/story", "", true},
         0.2,
         kAdvert,
         false,
         false},
        {"a tab of another address than the clicked link",
         true,
         {uaLink, "http://news.example/story"},
         0.2,
         kAdvert,
         false,
         false},
        {"a button pressed too long before", true, {uaControl}, 5.5, kAdvert, false, false},
        {"a clickable element pressed too long before",
         true,
         {uaPointer},
         5.5,
         kAdvert,
         false,
         false},
        {"another link's context menu",
         true,
         {uaMenu, "http://news.example/story"},
         1.0,
         kAdvert,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        w.Tabs().TabCommitted(kOpener, kPage);
        // Opened before the action is reported, so it must not be taken for the action's window.
        // If it were, the tab below would be the second one and both would be judged pop-ups.
        w.Tabs().TabOpened(kTab + 50, kOpener, "http://news.example/x", kPage, false);
        if (c.acted)
            w.Tabs().UserActed(kOpener, c.action);
        w.clock.AdvanceSeconds(c.secondsBeforeOpen);
        // Drops whatever the earlier tab caused, so that the checks below see only the tab under
        // test.
        w.commands.clear();
        w.Tabs().TabOpened(kTab, kOpener, c.opened, kPage, c.popupWindow);
        w.Tabs().TabCommitted(kTab, c.opened);
        // No removal has been reported, so the tab is still tracked and can be asked about even
        // when its close was just ordered. Both the reason (UserOpened) and the result (no
        // command) are checked, so that a right result for a wrong reason does not pass.
        EXPECT_EQ(w.Tabs().UserOpened(kTab), c.kept);
        EXPECT_EQ(w.commands.empty(), c.kept);
        if (!c.kept)
            continue;
        // Kept unless Close It lists it.
        TabWorld listed;
        // The title mask matches any title, so the verdict does not wait for one and comes at the
        // commit. The same action and timing as above are repeated, which leaves the list entry as
        // the only difference.
        listed.CloseItEntry("*", c.opened);
        if (c.acted)
            listed.Tabs().UserActed(kOpener, c.action);
        listed.clock.AdvanceSeconds(c.secondsBeforeOpen);
        listed.Tabs().TabOpened(kTab, kOpener, c.opened, kPage, c.popupWindow);
        listed.Tabs().TabCommitted(kTab, c.opened);
        EXPECT_EQ(listed.commands, (std::vector<TTabCommand>{{taClose, kTab}}));
    }
}

// A window opened at about:blank shows no site yet, so the verdict has to be held for the address
// it is sent to. The action is remembered meanwhile and compared with that later address: a
// clicked link keeps its own target but not another one, and a button in a frame keeps the site of
// that frame.
TEST(TabMonitor, AWindowOpenedBlankIsJudgedWhereItGoes) {
    const TUserAction providerButton{uaControl, "", "https://pay.provider.example"};
    struct Case {
        const char* name;
        TUserAction action;
        std::string goesTo;
        bool kept;
        // When false, the first commit the monitor hears of is already the real address. The
        // window must then be judged just as if the blank page had been reported.
        bool told = true;  // the browser told of the blank page's commit
    };
    const std::vector<Case> cases = {
        {"the clicked link's address", {uaLink, kAdvert}, kAdvert, true},
        {"another address", {uaLink, "http://news.example/story"}, kAdvert, false},
        {"a provider's button in its frame, sent to the provider", providerButton,
         "https://pay.provider.example/checkout", true},
        {"the same, its blank page untold", providerButton, "https://pay.provider.example/checkout",
         true, false},
        {"a provider's button in its frame, sent elsewhere", providerButton, kAdvert, false},
        {"a click that looks clickable in an advert's frame, sent to the advert",
         {uaPointer, "", "http://ads.example"},
         kAdvert,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        w.Tabs().TabCommitted(kOpener, kPage);
        w.Tabs().UserActed(kOpener, c.action);
        w.Tabs().TabOpened(kTab, kOpener, "about:blank", kPage, true);
        if (c.told)
            w.Tabs().TabCommitted(kTab, "about:blank");
        // Half a second is well within the time a blank window is waited for.
        w.clock.AdvanceSeconds(0.5);
        w.Tabs().TabCommitted(kTab, c.goesTo);
        EXPECT_EQ(w.commands.empty(), c.kept);
    }
    // Sent there too late, a blank window of an advert's frame is not the provider's: it was
    // judged blank first.
    TabWorld w;
    w.Tabs().TabCommitted(kOpener, kPage);
    w.Tabs().UserActed(kOpener, providerButton);
    w.Tabs().TabOpened(kTab, kOpener, "about:blank", kPage, true);
    // 25 ticks are 2.5 s, longer than the wait for a blank window, so the close is sent before the
    // provider's address arrives. The commit that follows must neither take it back nor send
    // another.
    w.Tick(25);
    w.Tabs().TabCommitted(kTab, "https://pay.provider.example/checkout");
    EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab}}));
}

// One action of the user's opens one window: when it opens more, every one of them is a pop-up
// (the one that came first too), but for the one that the action's link leads to.
TEST(TabMonitor, OneActionOneWindow) {
    const std::string story = "http://news.example/story";
    // One step of a small script. The helpers below fill the fields by position (kind, action,
    // address, tab, count, seconds, origin), so a field added in the middle would shift the values
    // after it.
    struct Step {
        enum { Act, Open, Asked, Wait } what;
        TUserAction action = {};
        std::string url = {};
        TTabId tab = 0;
        int32_t count = 0;
        double seconds = 0;
        std::string origin = {};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Tab numbers in rising order, because the closes are sorted before they are compared.
        std::vector<TTabId> closed;
    };
    const auto act = [](TUserAction a) { return Step{Step::Act, a}; };
    const auto open = [](TTabId tab, std::string url) { return Step{Step::Open, {}, url, tab}; };
    // Without an origin the windows were asked for by the page itself. That matches the origin of
    // the button press; a count from another frame's origin is not charged to the press.
    const auto asked = [](int32_t count, std::string origin = {}) {
        return Step{Step::Asked, {}, {}, 0, count, 0, origin};
    };
    const auto wait = [](double s) { return Step{Step::Wait, {}, {}, 0, 0, s}; };
    const TUserAction button{uaControl};
    const std::vector<Case> cases = {
        {"a button that opens five windows",
         {act(button), open(21, kAdvert), open(22, kAdvert), open(23, kAdvert), open(24, kAdvert),
          open(25, kAdvert)},
         {21, 22, 23, 24, 25}},
        {"a button's second window a moment after its first",
         {act(button), open(21, "http://news.example/print"), wait(0.8), open(22, kAdvert)},
         {21, 22}},
        {"the one window of five that the blocker let through, told after it",
         {act(button), open(21, kAdvert), asked(5)},
         {21}},
        {"the one window of five that the blocker let through, told before it",
         {act(button), asked(2), open(21, kAdvert)},
         {21}},
        {"a clickable card's two windows", {act({uaPointer}), open(21, kAdvert), asked(2)}, {21}},
        {"a link to nowhere's three windows",
         {act({uaLink, "javascript:void(0)"}), open(21, kAdvert), open(22, kAdvert),
          open(23, kAdvert)},
         {21, 22, 23}},
        {"a link's own tab beside the page's two windows",
         {act({uaLink, story}), open(21, story), open(22, kAdvert), open(23, kAdvert), asked(2)},
         {22, 23}},
        // The counter-cases: one action, one window.
        {"two buttons pressed, a window each",
         {act(button), open(21, kAdvert), wait(0.5), act(button), open(22, kAdvert)},
         {}},
        {"a button's one window", {act(button), open(21, kAdvert), asked(1)}, {}},
        {"more windows asked for by another frame",
         {act(button), open(21, kAdvert), asked(3, "http://ads.example")},
         {}},
        {"more windows asked for long after the action",
         {act(button), open(21, kAdvert), wait(6), asked(2)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Worked through for a button with windows 21 and 22: after 21 alone nothing is sent,
        // because one window is what the press may open. The opening of 22 makes both pop-ups, so
        // 21 is closed late, after its own verdict had been to keep it.
        TabWorld w;
        w.Tabs().TabCommitted(kOpener, kPage);
        for (const Step& step : c.steps) {
            switch (step.what) {
                case Step::Act:
                    w.Tabs().UserActed(kOpener, step.action);
                    break;
                case Step::Open:
                    // Opened as a pop-up window each time, so that the size of the window cannot
                    // explain why some are kept and others closed.
                    w.Tabs().TabOpened(step.tab, kOpener, step.url, kPage, true);
                    w.Tabs().TabCommitted(step.tab, step.url);
                    break;
                case Step::Asked:
                    // The count is of windows asked for, including those the browser's blocker
                    // stopped. So asked(5) with a single opening still means five windows for one
                    // press, and the one that got through is closed. The report may come before or
                    // after that opening, with the same outcome.
                    w.Tabs().WindowsAsked(kOpener, step.origin, step.count);
                    break;
                case Step::Wait:
                    w.clock.AdvanceSeconds(step.seconds);
                    break;
            }
        }
        std::vector<TTabId> closed;
        for (const TTabCommand& command : w.commands) {
            // The opener goes nowhere in these steps, so nothing but closes may be sent.
            EXPECT_EQ(command.Action, taClose);
            closed.push_back(command.Tab);
        }
        // A window kept at first is closed only when a later one appears, so the order of the
        // commands need not follow the tab numbers.
        std::sort(closed.begin(), closed.end());
        EXPECT_EQ(closed, c.closed);
    }
    // An Allow It entry keeps a window of many all the same.
    TabWorld w;
    // The title mask matches any title, so both windows are decided at their commits. Two windows
    // for one press would otherwise both be closed.
    w.AllowItEntry("*", "http://ads.example/*");
    w.Tabs().UserActed(kOpener, button);
    for (TTabId tab : {21, 22}) {
        w.Tabs().TabOpened(tab, kOpener, kAdvert, kPage, true);
        w.Tabs().TabCommitted(tab, kAdvert);
    }
    EXPECT_TRUE(w.commands.empty());
}

// What the user did on a page counts for no window of the next page its tab shows.
TEST(TabMonitor, ANewPageForgetsTheActionOnThePageBefore) {
    TabWorld w;
    w.Tabs().TabCommitted(kOpener, kPage);
    // In the page, a key of this kind may open a window; here it opens the find page, which is its
    // one window.
    w.Tabs().UserActed(kOpener, {uaKey});
    w.Tabs().TabOpened(kTab, kOpener, "http://news.example/find", kPage, false);
    w.Tabs().TabCommitted(kTab, "http://news.example/find");
    w.clock.AdvanceSeconds(0.5);
    // The first field of the navigation says that the user started it, so this commit is not
    // mistaken for a tab-under after the opening above.
    w.Tabs().TabCommitted(kOpener, "http://news.example/next", {true});
    w.clock.AdvanceSeconds(0.5);
    // Only 1 s has passed since the key, which would be recent enough on the same page. The
    // opener's new page is what has to make the difference: the advert is a pop-up of its own, and
    // not the second window that would cost the find page its place too.
    w.Tabs().TabOpened(kTab + 1, kOpener, kAdvert, "http://news.example/next", false);
    w.Tabs().TabCommitted(kTab + 1, kAdvert);
    // The advert is no second window of the key's: the key's own stays.
    EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab + 1}}));
    EXPECT_TRUE(w.Tabs().UserOpened(kTab));
}

// A verdict that does not need the title is given at the commit; one that may need it waits
// for it, a bounded time; a window left blank is judged too.
TEST(TabMonitor, AVerdictWaitsOnlyForWhatItNeeds) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> allowIt, closeIt;
        std::string url;
        bool commits;
        // Zero means closed at the commit itself, with no tick. A tab that may need its title is
        // given one second from the commit, and a blank window whose commit was never reported
        // gets two from its opening.
        double closedAfter;  // seconds after the commit (or the opening); < 0: kept
    };
    const std::vector<Case> cases = {
        {"no entry for its address", {}, {}, kAdvert, true, 0},
        {"entries that any title matches",
         {{"*", "http://friend.example/*"}},
         {{"", kAdvert}},
         kAdvert,
         true,
         0},
        {"an Allow It title mask for its address",
         {{"Friend*", "http://ads.example/*"}},
         {},
         kAdvert,
         true,
         1.0},
        {"a Close It entry with a title", {}, {{"Casino", kAdvert}}, kAdvert, true, 1.0},
        {"a window left blank", {}, {}, "about:blank", true, 1.0},
        {"a blank window the browser never told of", {}, {}, "about:blank", false, 2.0},
    };
    // What decides the wait is whether an entry for this very address depends on the title. An
    // Allow It entry for friend.example does not concern the advert, and a Close It entry with an
    // empty title matches any title, so that case needs no wait. "Friend*" or "Casino" on the
    // advert's address could go either way, so the title is waited for.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        for (const auto& [title, url] : c.allowIt)
            w.AllowItEntry(title, url);
        for (const auto& [title, url] : c.closeIt)
            w.CloseItEntry(title, url);
        w.Tabs().TabOpened(kTab, kOpener, c.url, kPage, false);
        if (c.commits)
            w.Tabs().TabCommitted(kTab, c.url);
        if (c.closedAfter > 0) {
            // Ticks of a tenth of a second: not before the bound, at most a tick after it.
            const int ticks = static_cast<int>(c.closedAfter * 10 + 0.5);
            // For a bound of 1.0 s, ticks is 10: after 8 ticks nothing may have been sent, and
            // after 11 the close has to be there. For 2.0 s the counts are 18 and 21. The slack of
            // one tick on either side absorbs how the clock and the ticks line up.
            w.Tick(ticks - 2);
            EXPECT_TRUE(w.commands.empty());
            w.Tick(3);
        }
        EXPECT_EQ(w.commands, (std::vector<TTabCommand>{{taClose, kTab}}));
    }
    // A title that arrives within the wait decides: an Allow It title mask keeps the tab.
    TabWorld w;
    w.AllowItEntry("Friend*", "http://ads.example/*");
    w.Tabs().TabOpened(kTab, kOpener, kAdvert, kPage, false);
    w.Tabs().TabCommitted(kTab, kAdvert);
    // 0.3 s, well within the one second of waiting. The title then matches "Friend*", and the 2 s
    // after it show that the end of the wait no longer closes a tab already decided.
    w.Tick(3);
    w.Tabs().TabTitle(kTab, "Friendly page");
    w.Tick(20);
    EXPECT_TRUE(w.commands.empty());
}

// The opener's navigations: the user's own are never undone, through any redirects; only one
// its page starts by itself, in the moment after it opened a tab, is a tab-under.
TEST(TabMonitor, NothingTheUserDidIsUndone) {
    const std::string story = "http://news.example/story";
    const std::string outbound = "https://elsewhere.example/article";
    struct Step {
        enum { Act, Open, Commit, Wait } what;
        TUserAction action = {};
        std::string url = {};
        // Tells who started the navigation. The helper sets only the first field, so no initiating
        // document is named here and the decision rests on the user's action and the time since
        // the opening.
        TNavigation how = {};
        double seconds = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool undone;
    };
    const auto act = [](TUserAction a) { return Step{Step::Act, a}; };
    const auto open = [](std::string url) { return Step{Step::Open, {}, url}; };
    const auto commit = [](std::string url, bool byUser = false) {
        return Step{Step::Commit, {}, url, {byUser}};
    };
    const auto wait = [](double s) { return Step{Step::Wait, {}, {}, {}, s}; };
    // The address is on short.example while the commits go to elsewhere.example, so comparing the
    // two would not recognise the user's own navigation; the flag that the link is followed has
    // to.
    const TUserAction followed{uaLink, "http://short.example/x", "", true};
    const std::vector<Case> cases = {
        {"a followed link through a shortener's redirects, beside a pop-under",
         {act(followed), open(kAdvert), commit(outbound)},
         false},
        {"a followed link that commits slowly",
         {act(followed), open(kAdvert), wait(6), commit(outbound)},
         false},
        {"a followed link, then the landing page's own client redirect",
         {act(followed), open(kAdvert), commit(outbound), wait(0.3),
          commit("https://cdn.other.example/a")},
         false},
        {"a search form submitted in the tab",
         {act({uaSubmit, "https://search.example/q", "", true}), open(kAdvert),
          commit("https://search.example/q?x=1")},
         false},
        {"a link in a frame to the top",
         {act({uaLink, "http://short.example/x", "http://comments.news.example", true}),
          open(kAdvert), commit(outbound)},
         false},
        {"a typed address", {open(kAdvert), wait(0.5), commit(outbound, true)}, false},
        {"back, forward or reload", {open(kAdvert), commit(outbound, true)}, false},
        {"a button that navigates and opens an advert beside",
         {act({uaControl}), open(kAdvert), commit(outbound)},
         true},
        {"the page's own navigation after the user's link opened a tab",
         {act({uaLink, story}), open(story), wait(0.3), commit(kAdvert)},
         true},
        {"the page's own navigation after a button's window",
         {act({uaControl}), open(story), wait(0.3), commit(kAdvert)},
         true},
        {"the page's own navigation by location.replace, no action at all",
         {open(kAdvert), commit("https://ads.example/landing")},
         true},
        {"the page's own navigation later than the moment",
         {open(kAdvert), wait(2.5), commit(kAdvert)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        // Gives the opener a known page first, which is both the site to compare with and the page
        // to go back to.
        w.Tabs().TabCommitted(kOpener, kPage);
        for (const Step& step : c.steps) {
            switch (step.what) {
                case Step::Act:
                    w.Tabs().UserActed(kOpener, step.action);
                    break;
                case Step::Open:
                    // The new tab gets no commit. These cases are about the opener, which is the
                    // tab that the Commit step below reports on.
                    w.Tabs().TabOpened(kTab, kOpener, step.url, kPage, false);
                    break;
                case Step::Commit:
                    w.Tabs().TabCommitted(kOpener, step.url, step.how);
                    break;
                case Step::Wait:
                    w.clock.AdvanceSeconds(step.seconds);
                    break;
            }
        }
        // Other commands, such as a close of the opened tab, are passed over; whether the opener
        // was sent back is all that counts here.
        bool back = false;
        for (const TTabCommand& command : w.commands)
            if (command.Action == taGoBack) {
                back = true;
                // Back to exactly the page it showed.
                EXPECT_EQ(command.URL, kPage);
            }
        EXPECT_EQ(back, c.undone);
    }
}

// A navigation of a tab that a document of another site started (a pop-up through
// window.opener, an advert's frame through window.top) is undone whenever it comes, unless the
// user's own link or form in that document, or the browser's controls, started it.
TEST(TabMonitor, TheUsersTabIsNeverTakenOver) {
    const std::string ads = "http://ads.example";
    struct Step {
        enum { Act, OpenPopup, OpenUsers, Commit, CommitTab, Wait } what;
        TUserAction action = {};
        std::string url = {};
        // In braces: whether the user started it, the origin of the document that did, and the
        // address the tab showed before. The last lets the monitor go back even in a tab it was
        // never told of, as in the case where a lone commit is the whole script.
        TNavigation how = {};
        double seconds = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool undone;
        // The tab that has to be sent back: the opener, unless the case sends the opened tab
        // elsewhere.
        TTabId tab = kOpener;
    };
    const auto act = [](TUserAction a) { return Step{Step::Act, a}; };
    const auto popup = [] { return Step{Step::OpenPopup}; };
    const auto users = [] { return Step{Step::OpenUsers}; };
    // The opener's top frame commits url, started by a document of initiator.
    const auto commit = [&](std::string url, std::string initiator, bool byUser = false) {
        return Step{Step::Commit, {}, url, {byUser, initiator, kPage}};
    };
    // The initiator is the opener's page while the tab shows video.example, so to that tab the
    // opener is another site. For a tab the user opened this is a takeover; for a pop-up it is not
    // undone, as there is no page of the user's to restore.
    const auto commitTab = [&](std::string url, std::string initiator) {
        return Step{Step::CommitTab, {}, url, {false, initiator, "http://video.example/clip"}};
    };
    // Waits up to 40 s show that, with an initiator of another site, no time limit applies. With
    // the page's own site as initiator only the short moment after an opening counts, so 5 s later
    // the move stands.
    const auto wait = [](double s) { return Step{Step::Wait, {}, {}, {}, s}; };
    const std::vector<Case> cases = {
        {"a pop-up sends its opener elsewhere long after it opened",
         {popup(), wait(40), commit(kAdvert, ads)},
         true},
        {"a pop-up sends its opener elsewhere at once", {popup(), commit(kAdvert, ads)}, true},
        {"an advert's frame sends the top elsewhere at the click of its x, no tab opened",
         {act({uaControl, "", ads}), commit(kAdvert, ads)},
         true},
        {"a frame sends the top of a tab never told of before elsewhere",
         {commit(kAdvert, ads)},
         true},
        {"a sandboxed frame (origin null) sends the top elsewhere",
         {commit(kAdvert, "null")},
         true},
        {"the user's link in another frame does not cover it",
         {act({uaLink, kAdvert, "http://video.example", true}), commit(kAdvert, ads)},
         true},
        {"the user's link in the page itself does not cover it",
         {act({uaLink, "http://news.example/story", "", true}), commit(kAdvert, ads)},
         true},
        {"the opener sends the user's tab elsewhere",
         {users(), commitTab(kAdvert, kPage)},
         true,
         kTab},
        // What the user did there, and what the page's own site did.
        {"a link in that frame to the top",
         {act({uaLink, kAdvert, ads, true}), commit(kAdvert, ads)},
         false},
        {"a form in that frame submitted to the top",
         {act({uaSubmit, kAdvert, ads, true}), wait(5), commit(kAdvert, ads)},
         false},
        {"a typed address, back or forward", {popup(), commit(kAdvert, "", true)}, false},
        {"the browser's own navigation, with no document",
         {popup(), wait(3), commit(kAdvert, "")},
         false},
        {"the page's own navigation later than the moment",
         {popup(), wait(5), commit(kAdvert, "http://news.example")},
         false},
        {"a frame of the page's own site",
         {commit(kAdvert, "http://comments.news.example")},
         false},
        {"to the page's own site", {popup(), commit("http://news.example/thanks", ads)}, false},
        {"the opener sends its own pop-up on, judged by its look instead",
         {popup(), commitTab(kAdvert, kPage)},
         false,
         kTab},
    };
    // The steps are run twice, the second time with the advert's address allowed. An Allow It
    // entry for the target has to stop the undoing in each case, so nothing is expected back then.
    for (const bool allowed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (allowed ? ", allowed" : ""));
            TabWorld w;
            if (allowed)
                w.AllowItEntry("*", "http://ads.example/*");
            for (const Step& step : c.steps) {
                switch (step.what) {
                    case Step::Act:
                        w.Tabs().UserActed(kOpener, step.action);
                        break;
                    case Step::OpenPopup:
                        // Opened with no click, so the monitor orders it closed. No removal is
                        // reported, so the tab is still there to send its opener, or be sent,
                        // elsewhere.
                        w.Tabs().TabOpened(kTab, kOpener, "http://other.example/", kPage, false);
                        w.Tabs().TabCommitted(kTab, "http://other.example/");
                        break;
                    case Step::OpenUsers:
                        // Opened by a click, so this tab is the user's own and is to be protected
                        // like the opener.
                        w.Open("http://video.example/clip", "Clip", true);
                        break;
                    case Step::Commit:
                        w.Tabs().TabCommitted(kOpener, step.url, step.how);
                        break;
                    case Step::CommitTab:
                        w.Tabs().TabCommitted(kTab, step.url, step.how);
                        break;
                    case Step::Wait:
                        w.clock.AdvanceSeconds(step.seconds);
                        break;
                }
            }
            // Closes of the pop-up are left out, since only the commands to go back are compared.
            std::vector<TTabCommand> backs;
            for (const TTabCommand& command : w.commands)
                if (command.Action == taGoBack)
                    backs.push_back(command);
            const bool undone = c.undone && !allowed;
            const std::string shown = c.tab == kOpener ? kPage : "http://video.example/clip";
            const std::vector<TTabCommand> expected =
                undone ? std::vector<TTabCommand>{{taGoBack, c.tab, shown}}
                       : std::vector<TTabCommand>{};
            EXPECT_EQ(backs, expected);
            if (undone) {
                // Only the end is compared, because the closed pop-up may already have left a
                // record of its own before this one.
                EXPECT_TRUE(World::Entries(w.Closed()).ends_with("|" + kAdvert + "|1;"));
            }
        }
    }
}

// The seconds of a quick close run from the tab's opening; a tab whose page went to another
// site since, without the user, teaches nothing: the page shown at the close may have been put
// there for the close to teach.
TEST(TabMonitor, ATabWhosePageChangedWithoutTheUserTeachesNothing) {
    // A third site, different from both the opener's page and the advert, so a move here always
    // leaves the site of the tab's first page.
    const std::string search = "https://www.search.example/";
    struct Case {
        const char* name;
        bool allowed;  // an Allow It mask keeps the pop-up, so that the user closes it
        TUserAction action;
        std::string url;
        // With the default value neither the user nor an initiator is named. Such a change of site
        // counts as not the user's, so it teaches nothing.
        TNavigation how;
        bool learned;
    };
    const std::vector<Case> cases = {
        {"the page sends itself to another site just before the close",
         false,
         {},
         search,
         {false, "http://ads.example"},
         false},
        {"its opener replaces an allowed pop-up's page",
         true,
         {},
         search,
         {false, "http://news.example", kAdvert},
         false},
        {"a script of another document, told with no initiator", true, {}, search, {}, false},
        {"the user follows a link in the tab",
         false,
         {uaLink, search, "", true},
         search,
         {false, "http://ads.example"},
         true},
        {"back or forward", false, {}, search, {true}, true},
        {"the page goes on within its own site",
         false,
         {},
         "http://ads.example/more",
         {false, "http://ads.example"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        if (c.allowed)
            w.AllowItEntry("*", "*");
        // The tab is either clicked or allowed by the mask, never both. Without one of the two it
        // would be closed for its look at once, and a later removal would be the program's own and
        // teach nothing anyway.
        w.Open(kAdvert, "Casino", !c.allowed, false);
        w.clock.AdvanceSeconds(1);
        // Only the row whose link is followed reports an action, and on the tab itself rather than
        // on its opener, because the user clicked inside the new tab.
        if (c.action.Follows)
            w.Tabs().UserActed(kTab, c.action);
        w.Tabs().TabCommitted(kTab, c.url, c.how);
        w.Tabs().TabTitle(kTab, "Search");
        w.clock.AdvanceSeconds(0.5);
        // 1 s and 0.5 s make 1.5 s since the opening, below the 3 s limit. Time alone would
        // therefore let each case teach, and a missing entry can only come from the change of
        // page.
        w.Tabs().TabRemoved(kTab);
        // When learned, the entry holds the title and address shown at the close, not those the
        // tab opened with.
        EXPECT_EQ(World::Entries(w.CloseIt()), c.learned ? "Search|" + c.url + "|1;" : "");
        EXPECT_TRUE(w.commands.empty());
    }
}

// Everything but the cause is favourable to learning: a titled tab, closed after 1 s with no keys
// held. The exact Allow It entry is there because learning would also delete it, so a close
// wrongly blamed on the user would show in both lists.
TEST(TabMonitor, OnlyTheUsersOwnCloseTeaches) {
    struct Case {
        const char* name;
        TRemoveCause cause;
        bool learned;
    };
    const std::vector<Case> cases = {
        {"the user closed it", rcUser, true},
        {"closed with its window", rcWindow, false},
        {"its page closed itself", rcPage, false},
        {"the browser closed it", rcBrowser, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        w.AllowItEntry("Sign in", kAdvert);
        w.Open(kAdvert, "Sign in", true);
        w.clock.AdvanceSeconds(1);
        // The other tests leave the cause out, and such a removal teaches like the user's own.
        w.Tabs().TabRemoved(kTab, c.cause);
        EXPECT_EQ(World::Entries(w.CloseIt()), c.learned ? "Sign in|" + kAdvert + "|1;" : "");
        EXPECT_EQ(w.AllowIt().Count(), c.learned ? 0 : 1);
    }
}

TEST(TabMonitor, AWindowThatHeldOnlyTheTabIsTheUsersClose) {
    struct Case {
        const char* name;
        // In braces: whether the window closed with the tab, whether the page closed itself, and
        // how many tabs the window held. Closing a window with one tab is the same wish as closing
        // the tab, so it teaches. With two tabs, or a count of 0 for not told, it cannot be known
        // that this tab was meant. A tab closed on its own needs no count.
        TRemoval removal;
        bool learned;
    };
    const std::vector<Case> cases = {
        {"alone in its window", {true, false, 1}, true},
        {"one of several in its window", {true, false, 2}, false},
        {"alone, its page closed itself", {true, true, 1}, false},
        {"its window closed, no count told", {true, false, 0}, false},
        {"closed on its own, a count told", {false, false, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabWorld w;
        w.AllowItEntry("Sign in", kAdvert);
        w.Open(kAdvert, "Sign in", true);
        w.clock.AdvanceSeconds(1);
        w.Tabs().TabRemoved(kTab, RemoveCause(c.removal));
        EXPECT_EQ(World::Entries(w.CloseIt()), c.learned ? "Sign in|" + kAdvert + "|1;" : "");
        EXPECT_EQ(w.AllowIt().Count(), c.learned ? 0 : 1);
    }
}

// A site is scheme, host and port in lower case. User name and password before the @ are dropped,
// and the host ends at the first slash, question mark or the end of the text. An address without a
// host gives an empty site.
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

// Scheme and port do not matter, and a host counts as the same site as one directly under it, in
// either direction. The match has to fall on a dot: badnews.example ends in the letters of
// news.example but is another site. An empty origin stands for the page itself, while "null"
// matches nothing. In [::1]:80 only the colon after the bracket starts a port.
TEST(TabMonitor, AFrameOfTheSameSite) {
    struct Case {
        const char* origin;
        const char* url;
        bool same;
    };
    const std::vector<Case> cases = {
        {"", "http://news.example/", true},
        {"https://news.example", "http://news.example/a", true},
        {"http://news.example:8080", "http://news.example/a", true},
        {"http://www.news.example", "http://news.example/a", true},
        {"http://news.example", "http://www.news.example/a", true},
        {"http://ads.example", "http://news.example/", false},
        {"http://badnews.example", "http://news.example/", false},
        {"null", "http://news.example/", false},
        {"http://news.example", "about:blank", false},
        {"http://[::1]:80", "http://[::1]/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameSite(c.origin, c.url), c.same) << c.origin << " " << c.url;
}

// Checks the limit on log lines per tab: the storm may write only a few title lines a second, the
// rest are counted in LeftOut lines, and neither another tab's line nor the close may be lost
// among them.
TEST(TabMonitor, ATabThatRetitlesItselfInALoopIsLoggedAFewTimesASecond) {
    TabWorld w;
    w.Open(kPage, "Front page", true);
    constexpr int kTitles = 399;  // every 5 ms for 2 s
    for (int i = 0; i < kTitles; ++i) {
        w.clock.AdvanceSeconds(0.005);
        w.Tabs().TabTitle(kTab, "Counter " + std::to_string(i));
        // Halfway through, about 1 s in, when the first tab's lines are being held back. Its title
        // line has to be written all the same, which shows that the limit is kept for each tab
        // separately.
        if (i == 200)
            w.Open(kPage, "Another page", true, false, kTab + 1);
    }
    w.Tabs().TabRemoved(kTab);
    const std::vector<std::string> lines = w.EventLines();
    const std::string tab = "Tab[" + std::to_string(kTab) + "]";
    int written = 0;
    int64_t leftOut = 0;
    for (const std::string& line : lines) {
        if (line.starts_with("TitleChanged " + tab + " Title["))
            ++written;
        // "Lines[" is 6 characters long, so the number starts 6 after its position, and stoll
        // stops at the closing bracket.
        if (line.starts_with("LeftOut " + tab + " Lines["))
            leftOut += std::stoll(line.substr(line.find("Lines[") + 6));
    }
    // 399 steps of 5 ms are 1.995 s. Such a stretch can touch two or three counting seconds,
    // depending on where the first begins, which gives the lower and the upper bound.
    EXPECT_GE(written, 2 * kLogLinesPerKeyPerSecond);
    EXPECT_LE(written, 3 * kLogLinesPerKeyPerSecond);
    // The one extra line is the title "Front page" that Open reported before the loop, 400 in all.
    EXPECT_EQ(written + leftOut, kTitles + 1);  // every line written or counted
    // The other tab's line is written in the storm; the close is written, after the count of
    // the storm's last second.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "TitleChanged Tab[" + std::to_string(kTab + 1) +
                            "] Title[Another page] URL[" + kPage + "]"),
              lines.end());
    // "Counter 398" is the last title of the loop. The monitor therefore kept taking in every
    // title, even those whose log lines were left out.
    auto close = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with("!!-->>CloseTabStart " + tab + " Title[Counter 398]");
    });
    ASSERT_NE(close, lines.end());
    // Stops the test before close[-1] would reach in front of the first line.
    ASSERT_NE(close, lines.begin());
    EXPECT_TRUE(close[-1].starts_with("LeftOut " + tab + " Lines["));
}

}  // namespace
}  // namespace vellomar
