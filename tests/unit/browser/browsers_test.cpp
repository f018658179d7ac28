#include "browser/browsers.h"

#include <gtest/gtest.h>

#include "browser/browser_text.h"
#include "browser_fixture.h"
#include "support/text_format.h"

namespace vellomar {
namespace {

using test::BrowserDesktop;

struct IdentifyTest : BrowserDesktop {};

TEST_F(IdentifyTest, ByTheExecutablesFileNameAndTheWindowClass) {
    struct Case {
        const char* exe;
        const char* cls;
        TBrowserKind kind;
    } cases[] = {
        {"IEXPLORE.EXE", "IEFrame", bkExplorer},
        {"IEXPLORE.EXE", "iEfRaMe", bkExplorer},
        {"IEXPLORE.EXE", "CabinetWClass", bkExplorer},
        {"iexplore.exe", "IEFRAME", bkExplorer},
        {"C:\\Program Files\\Internet Explorer\\iexplore.exe", "IEFrame", bkExplorer},
        {"C:\\IEXPLORE.EXE\\other.exe", "IEFrame", bkNone},  // the folder never counts
        {"IEXPLORE.EXE", "#32770", bkNone},                  // a dialog of the browser
        {"IEXPLORE.EXE", "IEFrameX", bkNone},
        {"IEXPLORE.EXE", "BLDOPERA", bkNone},
        {"explorer.exe", "CabinetWClass", bkNone},
        {"IEXPLORE", "IEFrame", bkNone},
        {"OPERA.EXE", "BLDOPERA", bkOpera},
        {"Opera.exe", "bldopera", bkOpera},
        {"OPERA.EXE", "BLD_ObjWin", bkNone},
        {"OPERA.EXE", "IEFrame", bkNone},
        {"NETSCAPE.EXE", "Afx:400000:8:10011:0:6a0b5", bkNetscape},
        {"NETSCAPE.EXE", "aFx", bkNetscape},
        {"NETSCAPE.EXE", "AF", bkNone},  // shorter than the prefix
        {"NETSCAPE.EXE", "", bkNone},
        {"NETSCAPE.EXE", "XAfx", bkNone},
        {"", "IEFrame", bkNone},
    };
    uint32_t pid = 1000;
    std::vector<HWnd> wnds;
    for (const Case& c : cases) {
        desktop.AddProcess(pid, c.exe);
        wnds.push_back(desktop.AddTopLevel(pid++, c.cls));
    }
    for (size_t i = 0; i < wnds.size(); ++i) {
        EXPECT_EQ(browsers.GetBrowserKind(wnds[i]), cases[i].kind)
            << cases[i].exe << " / " << cases[i].cls;
    }
}

TEST_F(IdentifyTest, NoWindowAVanishedOneOrAnUnknownProcessIsNoBrowser) {
    HWnd ie = AddExplorer();
    HWnd orphan = desktop.AddTopLevel(4242, "IEFrame");  // its process is in no snapshot
    EXPECT_EQ(browsers.GetBrowserKind(0), bkNone);
    EXPECT_EQ(browsers.GetBrowserKind(orphan), bkNone);
    desktop.RemoveWindow(ie);
    desktop.ResetCalls();
    EXPECT_EQ(browsers.GetBrowserKind(ie), bkNone);
    EXPECT_EQ(desktop.Calls().TakeProcessSnapshot, 0u);  // a vanished window has no process
}

TEST_F(IdentifyTest, ATrackedWindowKeepsItsKindWithoutAskingTheSystem) {
    HWnd ie = AddExplorer();
    browsers.ScanBrowserWindows(1);
    desktop.RemoveWindow(ie);
    desktop.ResetCalls();
    EXPECT_EQ(browsers.GetBrowserKind(ie), bkExplorer);
    EXPECT_EQ(desktop.Calls().Total(), 0u);
}

TEST_F(IdentifyTest, WithoutAProcessSnapshotNothingIsTracked) {
    desktop.SetSnapshotAvailable(false);
    processes.Refresh();
    AddExplorer();
    AddOpera(2);
    browsers.ScanBrowserWindows(0);
    EXPECT_EQ(browsers.Count(), 0);
}

struct ScanTest : BrowserDesktop {
    // What the handler saw: the index, the record's window there, and the count at that time.
    struct Closed {
        int32_t index;
        HWnd wnd;
        int32_t count;
        bool operator==(const Closed&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Closed& c) {
            return os << "{" << c.index << ", " << HexText(c.wnd) << ", " << c.count << "}";
        }
    };
    using Calls = std::vector<Closed>;
    std::vector<Closed> closed;

    ScanTest() {
        browsers.OnBrowserClosed = [this](int32_t index) {
            closed.push_back({index, browsers.Items(index).Wnd, browsers.Count()});
        };
    }
};

TEST_F(ScanTest, OperaDocumentsAreTrackedAndTheFrameIsNot) {
    std::vector<HWnd> docs;
    AddOpera(3, &docs);
    HWnd bare = desktop.AddTopLevel(kOperaPid, "BLDOPERA", "Opera without documents");
    desktop.AddChild(bare, "BLD_ObjWin");  // not inside an MDI client: not a document
    browsers.ScanBrowserWindows(4);
    EXPECT_EQ(TrackedWnds(), docs);
    for (int32_t i = 0; i < browsers.Count(); ++i) {
        EXPECT_EQ(browsers.Items(i).Kind, bkOpera);
        EXPECT_NE(browsers.Items(i).EditWnd, 0u);
    }
}

TEST_F(ScanTest, ANewRecordIsFilledAndLogged) {
    app.log.LevelMask = LogLevelAll;
    HWnd edit = 0;
    HWnd ie = AddExplorer({10, 20, 610, 420}, true, &edit);
    browsers.ScanBrowserWindows(7);
    ASSERT_EQ(browsers.Count(), 1);
    const TBrowserData& data = browsers.Items(0);
    EXPECT_EQ(data.Kind, bkExplorer);
    EXPECT_EQ(data.Wnd, ie);
    EXPECT_EQ(data.EditWnd, edit);
    EXPECT_FALSE(data.AddressBarHidden);
    EXPECT_EQ(data.FirstTick, 7);
    EXPECT_EQ(data.OpenTime, app.clock.Now());
    EXPECT_EQ(data.TitleTime, 0.0);
    EXPECT_EQ(data.Rect.Left, 10);
    EXPECT_EQ(data.Rect.Bottom, 420);
    EXPECT_EQ(data.Title, "");
    EXPECT_EQ(data.URL, "");
    EXPECT_FALSE(data.CloseSent);

    std::string log = test::ReadFileBytes(app.log.FileName);
    std::string line = Format("OpenBrowser Wnd[%x] EditWnd[%x] Title[] URL[]\r\n", {ie, edit});
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(line.find("Wnd[10010]"), std::string::npos);  // upper-case hex, no leading zeros

    // Asked again for the same window: the same record, no second line.
    app.clock.AdvanceSeconds(5);
    EXPECT_EQ(browsers.AddBrowser(ie, bkNetscape, 9), 0);
    EXPECT_EQ(browsers.Items(0).Kind, bkExplorer);
    EXPECT_EQ(browsers.Items(0).FirstTick, 7);
    EXPECT_EQ(test::ReadFileBytes(app.log.FileName), log);
}

TEST_F(ScanTest, TheOpenBrowserLineIsATraceLine) {
    app.log.LevelMask = LogLevelAll & ~LogLevelTrace;
    AddExplorer();
    browsers.ScanBrowserWindows(1);
    EXPECT_EQ(test::ReadFileBytes(app.log.FileName).find("OpenBrowser"), std::string::npos);
}

TEST_F(ScanTest, RemovesGoneWindowsBeforeAddingAndPassesCurrentIndices) {
    HWnd a = AddExplorer();
    HWnd b = AddExplorer();
    HWnd c = AddExplorer();
    browsers.ScanBrowserWindows(1);
    ASSERT_EQ(TrackedWnds(), (std::vector<HWnd>{a, b, c}));

    desktop.RemoveWindow(a);
    desktop.RemoveWindow(c);
    HWnd d = AddExplorer();
    browsers.ScanBrowserWindows(2);
    // c was at index 2; after a went it is at index 1. The new window was not there yet.
    EXPECT_EQ(closed, (Calls{{0, a, 3}, {1, c, 2}}));
    EXPECT_EQ(TrackedWnds(), (std::vector<HWnd>{b, d}));
    EXPECT_EQ(browsers.Items(0).FirstTick, 1);
    EXPECT_EQ(browsers.Items(1).FirstTick, 2);
}

// A window that goes while the walk stands on it ends the walk there: the windows after it are
// not reached. Those that are still windows of their browser keep their records; a window that
// did go, or whose handle now belongs to another program, is closed all the same.
TEST_F(ScanTest, AWalkCutShortClosesOnlyTheWindowsThatAreNoLongerThere) {
    HWnd a = AddExplorer();
    HWnd b = AddExplorer();
    HWnd c = AddExplorer();
    HWnd e = AddExplorer();
    std::vector<HWnd> docs;
    AddOpera(1, &docs);
    browsers.ScanBrowserWindows(1);
    ASSERT_EQ(TrackedWnds(), (std::vector<HWnd>{a, b, c, e, docs[0]}));

    desktop.RemoveWindow(c);
    sim::TWindowSpec reused;
    reused.Handle = c;
    reused.Class = "Shell_TrayWnd";
    reused.ProcessId = kShellPid;
    desktop.AddWindow(reused);
    desktop.RemoveWindow(e);
    HWnd d = AddExplorer();
    desktop.RemoveWhenFound(a);
    browsers.ScanBrowserWindows(2);
    EXPECT_EQ(closed, (Calls{{2, c, 5}, {2, e, 4}}));
    EXPECT_EQ(TrackedWnds(), (std::vector<HWnd>{a, b, docs[0]}));

    browsers.ScanBrowserWindows(3);
    EXPECT_EQ(closed, (Calls{{2, c, 5}, {2, e, 4}, {0, a, 3}}));
    EXPECT_EQ(TrackedWnds(), (std::vector<HWnd>{b, docs[0], d}));
    EXPECT_EQ(browsers.Items(2).FirstTick, 3);
}

TEST_F(ScanTest, AReusedHandleContinuesTheOldRecord) {
    HWnd ie = AddExplorer({0, 0, 800, 600});
    browsers.ScanBrowserWindows(1);
    TDateTime opened = app.clock.Now();
    app.clock.AdvanceSeconds(10);

    desktop.RemoveWindow(ie);
    sim::TWindowSpec spec;
    spec.Handle = ie;
    spec.Class = "Afx:1";
    spec.ProcessId = kNetscapePid;
    spec.Rect = {0, 0, 100, 100};
    desktop.AddWindow(spec);
    browsers.ScanBrowserWindows(2);

    EXPECT_TRUE(closed.empty());
    ASSERT_EQ(browsers.Count(), 1);
    const TBrowserData& data = browsers.Items(0);
    EXPECT_EQ(data.Kind, bkExplorer);
    EXPECT_EQ(data.OpenTime, opened);
    EXPECT_EQ(data.FirstTick, 1);
    EXPECT_EQ(data.Rect.Right, 800);
}

TEST_F(ScanTest, CollectsAtMost1024WindowsAndTracksTheOthersWhenTheyComeIntoReach) {
    std::vector<HWnd> wnds;
    for (int i = 0; i < kMaxBrowserWindows + 6; ++i)
        wnds.push_back(desktop.AddTopLevel(kNetscapePid, "AfxFrame"));
    browsers.ScanBrowserWindows(1);
    ASSERT_EQ(browsers.Count(), kMaxBrowserWindows);
    EXPECT_EQ(TrackedWnds(), std::vector<HWnd>(wnds.begin(), wnds.begin() + kMaxBrowserWindows));

    // A new window on top pushes the last tracked one out of reach: it counts as gone.
    HWnd top = desktop.AddTopLevel(kNetscapePid, "AfxFrame");
    desktop.BringToTop(top);
    browsers.ScanBrowserWindows(2);
    HWnd pushedOut = wnds[kMaxBrowserWindows - 1];
    EXPECT_EQ(closed, (Calls{{kMaxBrowserWindows - 1, pushedOut, kMaxBrowserWindows}}));
    EXPECT_EQ(browsers.Count(), kMaxBrowserWindows);
    EXPECT_EQ(browsers.Items(kMaxBrowserWindows - 1).Wnd, top);

    // Back in reach, it gets a new record.
    app.clock.AdvanceSeconds(1);
    desktop.RemoveWindow(top);
    browsers.ScanBrowserWindows(3);
    ASSERT_EQ(browsers.Count(), kMaxBrowserWindows);
    const TBrowserData& again = browsers.Items(kMaxBrowserWindows - 1);
    EXPECT_EQ(again.Wnd, pushedOut);
    EXPECT_EQ(again.FirstTick, 3);
    EXPECT_EQ(again.OpenTime, app.clock.Now());
}

TEST_F(ScanTest, TheBoundAlsoHoldsInsideAnOperaFrame) {
    AddOpera(kMaxBrowserWindows + 3);
    HWnd ie = AddExplorer();
    browsers.ScanBrowserWindows(0);
    EXPECT_EQ(browsers.Count(), kMaxBrowserWindows);
    EXPECT_EQ(browsers.IndexOfWnd(ie), -1);
}

TEST_F(ScanTest, AnUnchangedDesktopAsksNothingAboutTrackedWindows) {
    for (int i = 0; i < 3; ++i) {
        AddExplorer();
        desktop.AddTopLevel(kShellPid, "Shell_TrayWnd");
    }
    AddOpera(2);
    browsers.ScanBrowserWindows(1);
    ASSERT_EQ(browsers.Count(), 5);

    desktop.ResetCalls();
    browsers.ScanBrowserWindows(2);
    const sim::TDesktopCalls& calls = desktop.Calls();
    // The walk: 7 top-level windows and the end, the MDI client, 2 documents and the end.
    EXPECT_EQ(calls.FindChild, 8u + 1u + 3u);
    // Only the untracked windows are identified: 3 shell windows and the Opera frame.
    EXPECT_EQ(calls.ProcessIdOf, 4u);
    EXPECT_EQ(calls.ClassName, 1u);  // the Opera frame; a shell window's process decides
    EXPECT_EQ(calls.ForegroundWindow, 1u);
    EXPECT_EQ(calls.Total(), calls.FindChild + calls.ProcessIdOf + calls.ClassName + 1u);
    EXPECT_TRUE(closed.empty());
}

TEST_F(ScanTest, ABrowserUnderAnIdThatAnEndedProgramHadIsKnownAtOnce) {
    constexpr uint32_t kReused = 538;
    desktop.AddProcess(kReused, "winmsg.exe");
    HWnd tool = desktop.AddTopLevel(kReused, "IEFrame", "Tool");
    browsers.ScanBrowserWindows(1);
    ASSERT_EQ(browsers.Count(), 0);

    // The program ends and a browser starts under its id.
    desktop.RemoveWindow(tool);
    desktop.RemoveProcess(kReused);
    desktop.AddProcess(kReused, "IEXPLORE.EXE");
    HWnd ie = desktop.AddTopLevel(kReused, "IEFrame", "Home - Microsoft Internet Explorer");
    desktop.ResetCalls();
    browsers.ScanBrowserWindows(2);
    EXPECT_EQ(TrackedWnds(), std::vector<HWnd>{ie});
    EXPECT_EQ(desktop.Calls().TakeProcessSnapshot, 1u);

    // Once known, the desktop as it was takes no snapshot.
    desktop.ResetCalls();
    browsers.ScanBrowserWindows(3);
    EXPECT_EQ(desktop.Calls().TakeProcessSnapshot, 0u);
}

TEST_F(ScanTest, TheDestructorTellsNobody) {
    int calls = 0;
    {
        TBrowsers local(desktop, processes, app.clock);
        local.OnBrowserClosed = [&calls](int32_t) { ++calls; };
        AddExplorer();
        local.ScanBrowserWindows(1);
        ASSERT_EQ(local.Count(), 1);
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ScanTest, AddAndRemoveByHand) {
    EXPECT_EQ(browsers.AddBrowser(0, bkExplorer, 1), -1);
    EXPECT_EQ(browsers.Count(), 0);
    EXPECT_EQ(browsers.IndexOfWnd(0), -1);
    HWnd ie = AddExplorer();
    EXPECT_EQ(browsers.AddBrowser(ie, bkExplorer, 1), 0);
    browsers.RemoveBrowser(ie + 4);  // not tracked: nothing happens
    EXPECT_TRUE(closed.empty());
    browsers.RemoveBrowser(ie);
    EXPECT_EQ(closed, (Calls{{0, ie, 1}}));
    EXPECT_EQ(browsers.Count(), 0);
    EXPECT_THROW(browsers.Items(0), std::out_of_range);
}

struct ActiveTest : BrowserDesktop {};

TEST_F(ActiveTest, TheForegroundBrowserBecomesActiveWithItsEdit) {
    HWnd edit = 0;
    HWnd ie = AddExplorer({0, 0, 800, 600}, true, &edit);
    std::vector<HWnd> docs;
    AddOpera(2, &docs);
    desktop.SetForeground(docs[1]);  // a document: climbs to the Opera frame, untracked
    browsers.ScanBrowserWindows(1);
    EXPECT_EQ(browsers.ActiveKind(), bkNone);  // no record: the kind stays as it was
    EXPECT_EQ(browsers.ActiveEditWnd(), 0u);

    desktop.SetForeground(edit);  // a control inside the browser counts for its frame
    browsers.ScanBrowserWindows(2);
    EXPECT_EQ(browsers.ActiveWnd(), ie);
    EXPECT_EQ(browsers.ActiveEditWnd(), edit);
    EXPECT_EQ(browsers.ActiveKind(), bkExplorer);

    // The foreground moves to another program: the browser stays active.
    HWnd shell = desktop.AddTopLevel(kShellPid, "Shell_TrayWnd");
    desktop.SetForeground(shell);
    browsers.ScanBrowserWindows(3);
    EXPECT_EQ(browsers.ActiveWnd(), ie);

    // Nothing in the foreground at all: still the same.
    desktop.SetForeground(0);
    browsers.ScanBrowserWindows(4);
    EXPECT_EQ(browsers.ActiveWnd(), ie);
}

TEST_F(ActiveTest, ADialogOwnedByABrowserMakesThatBrowserActive) {
    HWnd ie = AddExplorer();
    sim::TWindowSpec dialog;
    dialog.Class = "#32770";
    dialog.ProcessId = kExplorerPid;
    dialog.Owner = ie;
    HWnd dlg = desktop.AddWindow(dialog);
    desktop.SetForeground(dlg);
    browsers.ScanBrowserWindows(1);
    EXPECT_EQ(browsers.Count(), 1);  // the dialog itself is no browser window
    EXPECT_EQ(browsers.ActiveWnd(), ie);
}

TEST_F(ActiveTest, ACircleOfOwnersEndsTheClimbInsteadOfHanging) {
    HWnd a = desktop.AddTopLevel(kShellPid, "A");
    HWnd b = desktop.AddTopLevel(kShellPid, "B");
    desktop.SetOwner(a, b);
    desktop.SetOwner(b, a);
    desktop.SetForeground(a);
    HWnd top = GetTopForegroundWnd(desktop);
    EXPECT_TRUE(top == a || top == b);
    browsers.ScanBrowserWindows(1);
    EXPECT_EQ(browsers.ActiveWnd(), 0u);
}

TEST_F(ActiveTest, WhenTheActiveBrowserClosesItsKindStaysForTheNextUntrackedFrame) {
    HWnd ie = AddExplorer();
    desktop.SetForeground(ie);
    browsers.ScanBrowserWindows(1);
    ASSERT_EQ(browsers.ActiveWnd(), ie);

    desktop.RemoveWindow(ie);
    browsers.ScanBrowserWindows(2);
    EXPECT_EQ(browsers.ActiveWnd(), 0u);
    EXPECT_EQ(browsers.ActiveEditWnd(), 0u);
    EXPECT_EQ(browsers.ActiveKind(), bkExplorer);

    std::vector<HWnd> docs;
    HWnd opera = AddOpera(1, &docs);
    desktop.SetForeground(opera);
    browsers.ScanBrowserWindows(3);
    EXPECT_EQ(browsers.ActiveWnd(), opera);
    EXPECT_EQ(browsers.ActiveEditWnd(), 0u);
    EXPECT_EQ(browsers.ActiveKind(), bkExplorer);
    // Searched on demand below the frame with Explorer's rules, which go through every child:
    // the document's edit lies five levels below the frame.
    HWnd docEdit = FindEditWnd(desktop, docs[0], bkOpera, EditSearchDepth(bkOpera));
    ASSERT_NE(docEdit, 0u);
    EXPECT_EQ(browsers.GetActiveEditWnd(), docEdit);
}

TEST_F(ActiveTest, AnActiveEditNotFoundIsSearchedAgainOnTheNextCall) {
    HWnd frame = desktop.AddTopLevel(kExplorerPid, "IEFrame");
    desktop.SetForeground(frame);
    browsers.ScanBrowserWindows(1);
    EXPECT_EQ(browsers.GetActiveEditWnd(), 0u);
    HWnd edit = AddChain(frame, 5, "WorkerW");
    EXPECT_EQ(browsers.GetActiveEditWnd(), edit);
    EXPECT_EQ(browsers.ActiveEditWnd(), edit);
    EXPECT_EQ(browsers.Items(0).EditWnd, 0u);  // the record is refreshed only by SetActiveWnd
}

TEST_F(ActiveTest, AnEditThatAppearsLaterIsFoundWhenTheWindowBecomesActive) {
    HWnd frame = desktop.AddTopLevel(kExplorerPid, "IEFrame");
    browsers.ScanBrowserWindows(1);
    ASSERT_EQ(browsers.Items(0).EditWnd, 0u);
    HWnd edit = AddChain(frame, 5, "WorkerW");
    desktop.SetForeground(frame);
    browsers.ScanBrowserWindows(2);
    EXPECT_EQ(browsers.Items(0).EditWnd, edit);
    EXPECT_EQ(browsers.ActiveEditWnd(), edit);

    // Active already: nothing is refreshed.
    desktop.ResetCalls();
    browsers.SetActiveWnd(frame);
    EXPECT_EQ(desktop.Calls().Total(), 0u);
    EXPECT_EQ(browsers.GetActiveEditWnd(), edit);
    EXPECT_EQ(desktop.Calls().Total(), 0u);
}

TEST_F(ActiveTest, RemovingTheActiveWindowClearsItEvenWithoutARecord) {
    HWnd opera = AddOpera(0);
    browsers.SetActiveWnd(opera);
    ASSERT_EQ(browsers.ActiveWnd(), opera);
    browsers.RemoveBrowser(opera);
    EXPECT_EQ(browsers.ActiveWnd(), 0u);
}

struct PopupTest : BrowserDesktop {
    TBrowserData& Track(HWnd wnd, TBrowserKind kind) {
        return browsers.Items(browsers.AddBrowser(wnd, kind, 1));
    }
};

TEST_F(PopupTest, ShapeOnA1024PixelScreen) {
    struct Case {
        int32_t width, height;
        bool popup;
    } cases[] = {
        {249, 100, true},  {250, 100, false}, {500, 400, false},  {400, 500, true},
        {600, 800, false},  // 600 is not below 512
        {511, 512, true},  {511, 511, false}, {512, 2000, false}, {0, 0, true},
    };
    desktop.SetScreenWidth(1024);
    for (const Case& c : cases) {
        TBrowserData data(desktop);
        data.Rect = {100, 50, 100 + c.width, 50 + c.height};
        EXPECT_EQ(data.HasPopupShape(), c.popup) << c.width << "x" << c.height;
    }
}

TEST_F(PopupTest, ShapeIsTheOneFirstSeenAndAnUnreadableRectangleIsAPopup) {
    HWnd ie = AddExplorer({0, 0, 800, 600});
    TBrowserData& data = Track(ie, bkExplorer);
    desktop.SetRect(ie, {0, 0, 100, 600});
    EXPECT_FALSE(data.HasPopupShape());

    HWnd odd = AddExplorer();
    desktop.SetRectUnreadable(odd);
    EXPECT_TRUE(Track(odd, bkExplorer).HasPopupShape());
}

TEST_F(PopupTest, AnAddressBarSeenVisibleOnceIsNeverHiddenAgain) {
    HWnd edit = 0;
    HWnd ie = AddExplorer({0, 0, 800, 600}, false, &edit);
    TBrowserData& data = Track(ie, bkExplorer);
    EXPECT_TRUE(data.AddressBarHidden);  // the edit exists but is not visible
    EXPECT_TRUE(data.IsAddressBarHidden());

    desktop.SetVisible(desktop.ParentOf(desktop.ParentOf(desktop.ParentOf(desktop.ParentOf(edit)))),
                       true);
    EXPECT_FALSE(data.IsAddressBarHidden());
    desktop.RemoveWindow(edit);
    EXPECT_FALSE(data.IsAddressBarHidden());
    EXPECT_FALSE(data.AddressBarHidden);

    HWnd bare = desktop.AddTopLevel(kExplorerPid, "IEFrame");  // no edit at all
    EXPECT_TRUE(Track(bare, bkExplorer).IsAddressBarHidden());
}

TEST_F(PopupTest, AnOperaDocumentHasAnAddressBarAsSoonAsAnEditIsKnown) {
    std::vector<HWnd> docs;
    AddOpera(1, &docs);
    HWnd bareDoc = desktop.AddChild(desktop.FindChild(AddOpera(0), 0, "MDIClient"), "BLD_ObjWin");
    TBrowserData& withEdit = Track(docs[0], bkOpera);
    TBrowserData& without = Track(bareDoc, bkOpera);
    EXPECT_FALSE(withEdit.IsAddressBarHidden());
    EXPECT_TRUE(without.IsAddressBarHidden());
    without.EditWnd = AddChain(bareDoc, 3, "#32770", "Edit", false);  // found later, hidden
    EXPECT_FALSE(without.IsAddressBarHidden());
}

TEST_F(PopupTest, LooksLikePopupRefreshesTheAddressBarFirst) {
    HWnd edit = 0;
    HWnd narrow = AddExplorer({0, 0, 200, 600}, false, &edit);
    TBrowserData& data = Track(narrow, bkExplorer);
    EXPECT_TRUE(data.LooksLikePopup());
    desktop.SetVisible(data.EditWnd, true);
    desktop.SetVisible(desktop.ParentOf(desktop.ParentOf(desktop.ParentOf(desktop.ParentOf(edit)))),
                       true);
    EXPECT_TRUE(data.LooksLikePopup());  // by its shape now
    EXPECT_FALSE(data.AddressBarHidden);

    HWnd wide = AddExplorer({0, 0, 800, 600}, true);
    EXPECT_FALSE(Track(wide, bkExplorer).LooksLikePopup());
    HWnd hidden = AddExplorer({0, 0, 800, 600}, false);
    EXPECT_TRUE(Track(hidden, bkExplorer).LooksLikePopup());
}

TEST(BrowsersSingletonTest, TheUnitOperationsNeedTheRegistry) {
    ASSERT_EQ(Browsers, nullptr);
    EXPECT_THROW(ScanBrowserWindows(0), std::logic_error);
    EXPECT_THROW(GetBrowserKind(1), std::logic_error);

    sim::TSimDesktop desktop;
    desktop.AddProcess(1, "IEXPLORE.EXE");
    HWnd ie = desktop.AddTopLevel(1, "IEFrame");
    sim::TWindowSpec dialog;
    dialog.Owner = ie;
    dialog.Class = "#32770";
    dialog.ProcessId = 1;
    HWnd owned = desktop.AddWindow(dialog);
    desktop.SetForeground(owned);
    sim::TFakeClock clock;
    TProcessList list(desktop);
    list.Refresh();
    TBrowsers registry(desktop, list, clock);
    Browsers = &registry;
    ScanBrowserWindows(0);
    EXPECT_EQ(GetBrowserKind(ie), bkExplorer);
    EXPECT_EQ(GetTopForegroundWnd(), ie);
    EXPECT_EQ(registry.ActiveWnd(), ie);
    Browsers = nullptr;
}

}  // namespace
}  // namespace vellomar
