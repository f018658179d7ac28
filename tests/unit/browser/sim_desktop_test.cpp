#include "sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vellomar {
namespace {

std::vector<HWnd> Children(sim::TSimDesktop& desktop, HWnd parent, const char* cls = nullptr) {
    std::vector<HWnd> out;
    for (HWnd w = desktop.FindChild(parent, 0, cls); w != 0; w = desktop.FindChild(parent, w, cls))
        out.push_back(w);
    return out;
}

TEST(SimDesktopTest, WalksChildrenInZOrderWithAnOptionalClassIgnoringCase) {
    sim::TSimDesktop desktop;
    HWnd a = desktop.AddTopLevel(1, "A");
    HWnd b = desktop.AddTopLevel(1, "B");
    HWnd c = desktop.AddTopLevel(1, "A");
    EXPECT_EQ(Children(desktop, 0), (std::vector<HWnd>{a, b, c}));
    desktop.BringToTop(c);
    EXPECT_EQ(Children(desktop, 0), (std::vector<HWnd>{c, a, b}));
    EXPECT_EQ(Children(desktop, 0, "a"), (std::vector<HWnd>{c, a}));

    HWnd child = desktop.AddChild(a, "Edit");
    EXPECT_EQ(Children(desktop, a), std::vector<HWnd>{child});
    EXPECT_EQ(desktop.FindChild(b, child, nullptr), 0u);  // not a child of b
    EXPECT_EQ(desktop.ProcessIdOf(child), 1u);            // the parent's process
    EXPECT_EQ(desktop.ParentOf(child), a);
}

TEST(SimDesktopTest, RemovingAWindowRemovesItsTreeAndFreesTheHandle) {
    sim::TSimDesktop desktop;
    HWnd top = desktop.AddTopLevel(1, "Frame", "Caption");
    HWnd child = desktop.AddChild(top, "Edit");
    HWnd other = desktop.AddTopLevel(2, "Other");
    desktop.SetForeground(child);
    desktop.RemoveWindow(top);
    EXPECT_FALSE(desktop.Exists(top));
    EXPECT_FALSE(desktop.Exists(child));
    EXPECT_EQ(desktop.ForegroundWindow(), 0u);
    EXPECT_EQ(Children(desktop, 0), std::vector<HWnd>{other});
    std::string text = "x";
    desktop.ClassName(top, text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(desktop.IsVisible(child));
    EXPECT_EQ(desktop.ProcessIdOf(top), 0u);

    sim::TWindowSpec spec;
    spec.Handle = top;
    spec.Class = "Reborn";
    EXPECT_EQ(desktop.AddWindow(spec), top);
    desktop.ClassName(top, text);
    EXPECT_EQ(text, "Reborn");
    EXPECT_THROW(desktop.AddWindow(spec), std::invalid_argument);  // in use now
    spec.Handle = 0;
    spec.Parent = child;
    EXPECT_THROW(desktop.AddWindow(spec), std::invalid_argument);  // gone parent
}

TEST(SimDesktopTest, VisibilityFollowsTheAncestorsAndOwnersAreParentsOfTopLevelWindows) {
    sim::TSimDesktop desktop;
    HWnd top = desktop.AddTopLevel(1, "Frame");
    HWnd mid = desktop.AddChild(top, "Bar", "", false);
    HWnd edit = desktop.AddChild(mid, "Edit");
    EXPECT_FALSE(desktop.IsVisible(edit));
    desktop.SetVisible(mid, true);
    EXPECT_TRUE(desktop.IsVisible(edit));
    EXPECT_FALSE(desktop.IsVisible(0));

    sim::TWindowSpec dialog;
    dialog.Owner = top;
    dialog.Class = "#32770";
    HWnd dlg = desktop.AddWindow(dialog);
    EXPECT_EQ(desktop.ParentOf(dlg), top);
    EXPECT_EQ(desktop.ParentOf(top), 0u);
}

TEST(SimDesktopTest, RecordsWhatWasAskedAndCostsTheTimeOutForAHungRead) {
    sim::TSimDesktop desktop;
    HWnd top = desktop.AddTopLevel(1, "Frame", "T");
    std::string text;
    EXPECT_TRUE(desktop.ReadTextTimeout(top, text));
    EXPECT_EQ(text, "T");
    desktop.SetTextRead(top, sim::TTextRead::Hangs);
    EXPECT_FALSE(desktop.ReadTextTimeout(top, text));
    EXPECT_FALSE(desktop.ReadTextTimeout(top, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(desktop.SimulatedWaitMs(), 2 * kTextReadTimeoutMs);
    desktop.WindowText(top, text);  // the caption is read without asking the window
    EXPECT_EQ(text, "T");

    desktop.PostCloseRequest(top);
    desktop.PostCloseRequest(12345);
    EXPECT_EQ(desktop.CloseRequests(), (std::vector<HWnd>{top, 12345}));

    desktop.SetKeyDown(kVkControl, true);
    EXPECT_LT(desktop.AsyncKeyState(kVkControl), 0);
    EXPECT_EQ(desktop.AsyncKeyState(kVkShift), 0);
    desktop.SetKeyDown(kVkControl, false);
    EXPECT_EQ(desktop.AsyncKeyState(kVkControl), 0);

    EXPECT_EQ(desktop.Calls().ReadTextTimeout, 3u);
    EXPECT_EQ(desktop.Calls().Total(), 3u + 1u + 2u + 3u);
    desktop.ResetCalls();
    EXPECT_EQ(desktop.Calls().Total(), 0u);
}

TEST(SimDesktopTest, TheSnapshotCanBeUnavailable) {
    sim::TSimDesktop desktop;
    desktop.AddProcess(4, "a.exe");
    std::vector<TProcessEntry> snapshot;
    ASSERT_TRUE(desktop.TakeProcessSnapshot(snapshot));
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].ExeFile, "a.exe");
    desktop.SetSnapshotAvailable(false);
    EXPECT_FALSE(desktop.TakeProcessSnapshot(snapshot));
    EXPECT_TRUE(snapshot.empty());
}

}  // namespace
}  // namespace vellomar
