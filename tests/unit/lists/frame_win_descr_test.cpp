#include "lists/frame_win_descr.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "lists/list_windows.h"
#include "sim/fake_clock.h"
#include "support/paths.h"
#include "support/unix_time.h"
#include "test_util.h"

namespace vellomar {
namespace {

// Answers the dialog as the test scripted it.
struct ScriptedDialog : TFormWinDescr {
    struct Answer {
        TModalResult result;
        std::string title, url;
    };
    std::deque<Answer> answers;
    int shown = 0;
    TModalResult ShowModal() override {
        ++shown;
        Answer a = answers.front();
        answers.pop_front();
        if (a.result == TModalResult::OK) {
            EditCaption.Text = a.title;
            EditURL.Text = a.url;
        }
        return a.result;
    }
};

struct Frame : ::testing::Test {
    sim::TFakeClock clock{EncodeDateTime({2026, 12, 15, 10, 0, 0, 0})};
    ScriptedDialog dialog;
    TWinDescrList list;
    TFrameWinDescr frame{dialog, clock};

    void SetUp() override {
        frame.List = &list;
        frame.ClientWidth = 400;
        frame.ClientHeight = 200;
    }
    // Records "1".."n", one row each.
    void Fill(int n) {
        for (int i = 1; i <= n; ++i)
            frame.AddRecord(std::to_string(i), "u", 0);
        list.Modified = false;
    }
    void Select(std::initializer_list<int> rows) {
        for (int r : rows)
            frame.SetSelected(r, true);
        frame.ItemIndex = *rows.begin();
    }
    std::string Titles() const {
        std::string out;
        for (int i = 0; i < list.Count(); ++i)
            out += list.GetDescr(i).Title + (i + 1 < list.Count() ? "," : "");
        return out;
    }
    TPoint Row(int row) const { return {10, row * TFrameWinDescr::kRowHeight + 2}; }
};

TEST_F(Frame, AddRecordIsDatedNowAndKeepsRowsInStep) {
    int repaints = 0;
    frame.OnRepaint = [&] { ++repaints; };
    EXPECT_EQ(frame.AddRecord("T", "U", 1), 0);
    EXPECT_EQ(frame.AddRecord("T2", "U2", 0), 1);
    EXPECT_EQ(frame.RowCount(), 2);
    EXPECT_TRUE(list.Modified);
    EXPECT_EQ(list.GetDescr(0).Flag, 1);
    EXPECT_EQ(list.GetDescr(0).Added, UnixTimeNow(clock));
    EXPECT_EQ(repaints, 2);
}

TEST_F(Frame, DeleteRemovesExactlyTheSelectedRecords) {
    struct Case {
        std::initializer_list<int> rows;
        const char* left;
    } cases[] = {{{1, 2}, "1,4,5"}, {{1, 3}, "1,3,5"}, {{0, 4}, "2,3,4"}};
    for (const auto& c : cases) {
        list.Clear();
        TFrameWinDescr fresh(dialog, clock);
        fresh.List = &list;
        fresh.ClientWidth = 400;
        fresh.ClientHeight = 200;
        for (int i = 1; i <= 5; ++i)
            fresh.AddRecord(std::to_string(i), "u", 0);
        list.Modified = false;
        for (int r : c.rows)
            fresh.SetSelected(r, true);
        EXPECT_TRUE(fresh.ActDelWinUpdate());
        EXPECT_TRUE(fresh.ListBoxWinKeyDown(kVkDelete));
        EXPECT_EQ(Titles(), c.left);
        EXPECT_EQ(fresh.RowCount(), 3);
        EXPECT_EQ(fresh.SelCount(), 0);
        EXPECT_TRUE(list.Modified);
    }
}

TEST_F(Frame, DeleteRecordByTheMonitorMarksTheListAndSelectionStaysWithPositions) {
    Fill(3);
    frame.SetSelected(2, true);
    frame.SetSelected(1, true);
    frame.DeleteRecord(0);
    EXPECT_EQ(Titles(), "2,3");
    EXPECT_TRUE(list.Modified);
    EXPECT_EQ(frame.RowCount(), 2);
    EXPECT_TRUE(frame.Selected(1));  // now showing record "3"
}

TEST_F(Frame, DroppingFromAnotherListCopiesAtTheTargetRow) {
    TWinDescrList otherList;
    TFrameWinDescr other(dialog, clock);
    other.List = &otherList;
    clock.AdvanceSeconds(-3600);
    for (const char* t : {"a", "b", "c"})
        other.AddRecord(t, "u", 1);
    clock.AdvanceSeconds(3600);
    other.SetSelected(0, true);
    other.SetSelected(2, true);

    frame.ListBoxWinDragDrop(other, Row(0));  // onto an empty list: index 0
    EXPECT_EQ(Titles(), "a,c");
    Fill(0);
    frame.ListBoxWinDragDrop(other, Row(1));  // onto row 1
    EXPECT_EQ(Titles(), "a,a,c,c");
    frame.ListBoxWinDragDrop(other, Row(10));  // below the last row: appended
    EXPECT_EQ(Titles(), "a,a,c,c,a,c");
    EXPECT_EQ(frame.RowCount(), 6);
    EXPECT_TRUE(list.Modified);
    // Copies carry their flag and date; the source keeps its records and selection.
    EXPECT_EQ(list.Strings(5), otherList.Strings(2));
    EXPECT_EQ(otherList.Count(), 3);
    EXPECT_EQ(other.SelCount(), 2);
}

TEST_F(Frame, MovingWithinTheList) {
    struct Case {
        int rows;
        std::initializer_list<int> selected;
        int dropRow;
        const char* after;
    } cases[] = {
        {3, {0}, 10, "2,3,1"},          // one record below the last row: last
        {3, {2}, 0, "3,1,2"},           // one record to the top
        {6, {0, 2}, 3, "2,4,5,1,6,3"},  // block shifts by three and keeps its gap
        {6, {0, 2}, 4, "2,4,5,1,6,3"},  // ...and never runs past the end
        {6, {0, 2}, 5, "2,4,5,1,6,3"}, {6, {3, 5}, 1, "1,4,2,6,3,5"},  // upwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        list.Clear();
        TFrameWinDescr fresh(dialog, clock);
        fresh.List = &list;
        fresh.ClientWidth = 400;
        fresh.ClientHeight = 200;
        for (int i = 1; i <= c.rows; ++i)
            fresh.AddRecord(std::to_string(i), "u", 0);
        for (int r : c.selected)
            fresh.SetSelected(r, true);
        fresh.ItemIndex = *c.selected.begin();
        fresh.ListBoxWinDragDrop(fresh, Row(c.dropRow));
        EXPECT_EQ(Titles(), c.after);
        EXPECT_EQ(fresh.SelCount(), 0);
    }
}

TEST_F(Frame, EditKeepsThePlaceClearsTheFlagAndDatesAnew) {
    frame.AddRecord("old", "u", 1);
    frame.AddRecord("next", "u", 1);
    clock.AdvanceSeconds(86400);
    frame.ItemIndex = 0;
    dialog.answers = {{TModalResult::OK, "  new title ", ""}};
    EXPECT_TRUE(frame.ActEditWinUpdate());
    frame.ActEditWinExecute();
    EXPECT_EQ(dialog.EditCaption.Text, "  new title ");
    TWinDescr r = list.GetDescr(0);
    EXPECT_EQ(r.Title, "  new title ");  // taken as typed
    EXPECT_EQ(r.URL, "");
    EXPECT_EQ(r.Flag, 0);
    EXPECT_EQ(r.Added, UnixTimeNow(clock));
    frame.ListBoxWinMouseMove(Row(0));
    EXPECT_EQ(frame.LabelWhen, "Record 1 from 2. Added: 16/12/2026 10:00:00");

    dialog.answers = {{TModalResult::Cancel, "", ""}};
    frame.ActEditWinExecute();
    EXPECT_EQ(list.GetDescr(0).Title, "  new title ");
}

TEST_F(Frame, HoverText) {
    frame.ListBoxWinMouseMove(Row(0));
    EXPECT_EQ(frame.LabelWhen, "");  // empty list
    Fill(3);
    frame.ListBoxWinMouseMove(Row(1));
    EXPECT_EQ(frame.LabelWhen, "Record 2 from 3. Added: 15/12/2026 10:00:00");
    frame.ListBoxWinMouseMove(Row(9));  // below the last row: the last record
    EXPECT_EQ(frame.LabelWhen.substr(0, 16), "Record 3 from 3.");
    frame.ListBoxWinMouseMove({-1, 5});  // outside the list
    EXPECT_EQ(frame.LabelWhen, "");
}

TEST_F(Frame, CommandsAndSwitches) {
    EXPECT_TRUE(frame.ActAddWinUpdate());
    EXPECT_FALSE(frame.ActEditWinUpdate());  // no rows
    EXPECT_FALSE(frame.ActDelWinUpdate());   // nothing selected
    dialog.answers = {{TModalResult::OK, "T", "U"}, {TModalResult::Cancel, "", ""}};
    frame.ActAddWinExecute();
    frame.ActAddWinExecute();
    EXPECT_EQ(Titles(), "T");
    EXPECT_EQ(list.GetDescr(0).Flag, 0);
    EXPECT_FALSE(frame.ListBoxWinKeyDown('A'));
}

TEST_F(Frame, RowLayoutFollowsTheHeader) {
    frame.HeaderSection0Width = 180;
    TRowLayout l = frame.ListBoxWinDrawItem({0, 13, 400, 26});
    EXPECT_EQ(l.TitleClip.Left, -3);
    EXPECT_EQ(l.TitleClip.Right, 174);
    EXPECT_EQ(l.TitleX, 2);
    EXPECT_EQ(l.TitleLineX, -3);
    EXPECT_EQ(l.URLLineX, 177);
    EXPECT_EQ(l.URLX, 182);
    EXPECT_EQ(l.URLClip.Right, 400);
    EXPECT_EQ(l.URLClip.Top, 13);
}

TEST_F(Frame, RowLayoutAndRowsScaleWithTheDpiWhileTheStoredWidthKeepsItsMeaning) {
    struct Case {
        int dpi;
        int32_t rowHeight, titleClipRight, titleX, urlLineX, urlX;
    } cases[] = {
        {96, 13, 174, 2, 177, 182},
        {120, 16, 217, 2, 221, 227},
        {144, 20, 260, 3, 265, 273},
        {192, 26, 348, 4, 354, 364},
    };
    Fill(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        frame.Dpi = c.dpi;
        frame.RowHeight = c.rowHeight;
        frame.HeaderSection0Width = 180;
        TRowLayout l = frame.ListBoxWinDrawItem({0, 0, 800, c.rowHeight});
        EXPECT_EQ(l.TitleClip.Right, c.titleClipRight);
        EXPECT_EQ(l.TitleX, c.titleX);
        EXPECT_EQ(l.URLLineX, c.urlLineX);
        EXPECT_EQ(l.URLX, c.urlX);
        // A row is found by the height the view draws, not by the 96-DPI figure.
        EXPECT_EQ(frame.RowAt({10, 3 * c.rowHeight + 1}, false), 3);
        EXPECT_EQ(frame.RowAt({10, 3 * c.rowHeight - 1}, false), 2);
        // The minimum is a 96-DPI width whatever the screen.
        EXPECT_EQ(frame.HeaderControl1SectionResize(0, 10), TFrameWinDescr::kHeaderMinWidth);
    }
}

TEST_F(Frame, HeaderSectionsKeepTheirMinimumAndTheRowsFollow) {
    struct Case {
        int section;
        int32_t asked, taken, width0, width1;
    } cases[] = {
        {0, 120, 120, 120, 2000}, {0, 49, 50, 50, 2000},   {0, -7, 50, 50, 2000},
        {1, 10, 50, 180, 50},     {1, 300, 300, 180, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        TFrameWinDescr fresh(dialog, clock);
        int repaints = 0;
        fresh.OnRepaint = [&] { ++repaints; };
        EXPECT_EQ(fresh.HeaderControl1SectionResize(c.section, c.asked), c.taken);
        EXPECT_EQ(fresh.HeaderSection0Width, c.width0);
        EXPECT_EQ(fresh.HeaderSection1Width, c.width1);
        EXPECT_EQ(repaints, 1);
        EXPECT_EQ(fresh.ListBoxWinDrawItem({0, 0, 400, 13}).URLLineX, c.width0 - 3);
    }
    EXPECT_THROW(frame.HeaderControl1SectionResize(2, 100), std::out_of_range);
    EXPECT_THROW(frame.HeaderControl1SectionResize(-1, 100), std::out_of_range);
}

TEST_F(Frame, RowUnderAPointCountsFromTheTopRowShown) {
    Fill(20);
    frame.TopIndex = 5;
    struct Case {
        TPoint p;
        int row, rowOrPastEnd;
    } cases[] = {
        {{0, 0}, 5, 5},      {{399, 12}, 5, 5},   {{10, 13}, 6, 6},
        {{10, 199}, 19, 20}, {{10, 181}, 18, 18}, {{-1, 5}, -1, -1},
        {{400, 5}, -1, -1},  {{10, 200}, -1, -1}, {{10, -1}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.X << "," << c.p.Y);
        EXPECT_EQ(frame.RowAt(c.p, false), c.row);
        EXPECT_EQ(frame.RowAt(c.p, true), c.rowOrPastEnd);
    }
}

TEST_F(Frame, RowsVersionMovesWithEveryChangeToTheRowsButNotWithTheHover) {
    int repaints = 0;
    frame.OnRepaint = [&] { ++repaints; };
    Fill(4);
    uint64_t before = frame.RowsVersion();
    frame.ListBoxWinMouseMove(Row(1));
    EXPECT_EQ(frame.LabelWhen.substr(0, 16), "Record 2 from 4.");
    EXPECT_EQ(frame.RowsVersion(), before);  // the label alone changed...
    EXPECT_EQ(repaints, 5);                  // ...and the view still hears of it

    dialog.answers = {{TModalResult::OK, "edited", ""}};
    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"select", [&] { frame.SetSelected(0, true); }},
        {"move", [&] { frame.ListBoxWinDragDrop(frame, Row(2)); }},
        {"edit", [&] { frame.ActEditWinExecute(); }},
        {"monitor adds", [&] { frame.AddRecord("x", "y", 0); }},
        {"monitor deletes", [&] { frame.DeleteRecord(0); }},
        {"column width", [&] { frame.HeaderControl1SectionResize(0, 90); }},
        {"select again", [&] { frame.SetSelected(1, true); }},
        {"delete", [&] { frame.ActDelWinExecute(); }},
        {"load", [&] { frame.AppendRowsForRecords(); }},
    };
    frame.ItemIndex = 0;
    for (const auto& step : steps) {
        before = frame.RowsVersion();
        step.act();
        EXPECT_GT(frame.RowsVersion(), before) << step.what;
    }
    EXPECT_EQ(dialog.shown, 1);  // the edit did run
}

TEST_F(Frame, ButtonsRunTheirCommandsOnlyWhileTheUpdatesAllowThem) {
    Fill(2);
    frame.SetSelected(1, true);
    frame.ItemIndex = 1;
    // Switched off as in the history windows: the buttons do nothing, not even open the dialog.
    frame.SpdBtnAddWinTag = frame.SpdBtnEditWinTag = frame.SpdBtnDelWinTag = 1;
    frame.SpdBtnAddWinClick();
    frame.SpdBtnEditWinClick();
    frame.SpdBtnDelWinClick();
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_EQ(Titles(), "1,2");

    frame.SpdBtnAddWinTag = frame.SpdBtnEditWinTag = frame.SpdBtnDelWinTag = 0;
    dialog.answers = {{TModalResult::OK, "added", ""}, {TModalResult::OK, "edited", ""}};
    frame.SpdBtnAddWinClick();
    frame.SpdBtnEditWinClick();
    EXPECT_EQ(dialog.shown, 2);
    EXPECT_EQ(Titles(), "1,edited,added");
    frame.SpdBtnDelWinClick();
    EXPECT_EQ(Titles(), "1,added");
    frame.SpdBtnDelWinClick();  // nothing selected any more
    frame.ItemIndex = -1;
    frame.SpdBtnEditWinClick();  // no current row
    EXPECT_EQ(Titles(), "1,added");
    EXPECT_EQ(dialog.shown, 2);
}

TEST_F(Frame, TheCurrentRowFollowsTheRowsAsTheListBoxCaretDoes) {
    // A list box with rows has its caret on one of them (the first after a load): the frame's
    // current row is kept in step, so Edit is usable without a click first.
    struct Step {
        const char* what;
        std::function<void()> act;
        int itemIndex;
    } steps[] = {
        {"empty", [] {}, -1},
        {"loaded",
         [&] {
             for (const char* t : {"1", "2", "3"})
                 list.AddDescr("", t, "u", "", 0, 0, 1);
             frame.AppendRowsForRecords();
         },
         0},
        {"the user moves to the last row", [&] { frame.ItemIndex = 2; }, 2},
        {"the monitor deletes the last record", [&] { frame.DeleteRecord(2); }, 1},
        {"the monitor adds one", [&] { frame.AddRecord("4", "u", 0); }, 1},
        {"Delete removes every row",
         [&] {
             for (int r = 0; r < frame.RowCount(); ++r)
                 frame.SetSelected(r, true);
             frame.ListBoxWinKeyDown(kVkDelete);
         },
         -1},
        {"the monitor adds to the empty list", [&] { frame.AddRecord("5", "u", 0); }, 0},
        {"the monitor deletes the only record", [&] { frame.DeleteRecord(0); }, -1},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(frame.ItemIndex, step.itemIndex) << step.what;
        EXPECT_EQ(frame.ActEditWinUpdate(), step.itemIndex >= 0) << step.what;
    }
}

TEST(ListWindows, HistoriesTakeNoTypingNoEditsNoDropsButDeleteAndInsertWork) {
    test::TempDir dir;
    ProgramPath = dir.File("vellomar.exe");
    sim::TFakeClock clock;
    ScriptedDialog dialog;
    TFormTheyWereClosed closed(dialog, clock);
    TFormCloseIt closeIt(dialog, clock);
    // No files and no program folder set up: nothing to load, nothing reported.
    closed.FormCreate();
    closeIt.FormCreate();
    EXPECT_EQ(closed.Caption, "They Were Closed");
    EXPECT_EQ(closed.ListFileName, "closed.pps");
    TFrameWinDescr& history = closed.FrameWinDescr;
    history.AddRecord("popup", "http://x/", 1);
    history.ItemIndex = 0;
    EXPECT_FALSE(history.ActAddWinUpdate());
    EXPECT_FALSE(history.ActEditWinUpdate());
    EXPECT_FALSE(history.ListBoxWinDragOver(closeIt.FrameWinDescr));
    history.ListBoxWinDragDrop(closeIt.FrameWinDescr, {5, 5});
    EXPECT_EQ(closed.List().Count(), 1);

    // Dragged out into the Close It window, the record arrives as a copy.
    history.SetSelected(0, true);
    closeIt.FrameWinDescr.ClientWidth = closeIt.FrameWinDescr.ClientHeight = 100;
    EXPECT_TRUE(closeIt.FrameWinDescr.ListBoxWinDragOver(history));
    closeIt.FrameWinDescr.ListBoxWinDragDrop(history, {5, 5});
    EXPECT_EQ(closeIt.List().Strings(0), closed.List().Strings(0));

    // Insert still opens the dialog in a history window.
    dialog.answers = {{TModalResult::OK, "typed", ""}};
    EXPECT_TRUE(history.ListBoxWinKeyDown(kVkInsert));
    EXPECT_EQ(closed.List().GetDescr(1).Title, "typed");

    EXPECT_TRUE(history.ActDelWinUpdate());
    history.ActDelWinExecute();
    EXPECT_EQ(closed.List().Count(), 1);
    ProgramPath.clear();
}

TEST(ListWindows, LoadAtCreationSaveOnlyWhenChanged) {
    test::TempDir dir;
    test::ProgramSingletons program(dir);
    ProgramPath = dir.File("vellomar.exe");
    sim::TFakeClock clock;
    ScriptedDialog dialog;
    {
        TFormAllowIt allow(dialog, clock);
        allow.FormCreate();
        EXPECT_EQ(allow.Caption, "Allow It List");
        allow.SaveList();
        allow.FormDestroy();  // a run without changes writes no file
        EXPECT_FALSE(std::filesystem::exists(dir.File("allowit.pps")));
    }
    {
        TFormAllowIt allow(dialog, clock);
        allow.FormCreate();
        allow.FrameWinDescr.AddRecord("a", "b", 0);
        allow.FormDestroy();  // the change is saved on the way out
    }
    TFormAllowIt again(dialog, clock);
    again.FormCreate();
    EXPECT_EQ(again.FrameWinDescr.RowCount(), 1);
    EXPECT_FALSE(again.List().Modified);

    // A file that cannot be read: the error reaches the caller, the window has an empty list.
    std::filesystem::create_directory(dir.File("browsed.pps"));
    TFormTheyWereBrowsed browsed(dialog, clock);
    EXPECT_THROW(browsed.FormCreate(), std::runtime_error);
    EXPECT_EQ(browsed.List().Count(), 0);
    EXPECT_EQ(browsed.FrameWinDescr.RowCount(), 0);
    ProgramPath.clear();
}

// An administrator's records stand first; no command of the user changes, moves or removes
// them, and each refusal says why; the user's rows around them work as before.
TEST_F(Frame, FixedRecordsAreRefusedToEveryCommandOfTheUser) {
    Fill(3);
    frame.SetFixed({{"F1", "*"}, {"F2", "http://f/"}});
    EXPECT_EQ(Titles(), "F1,F2,1,2,3");
    EXPECT_EQ(frame.RowCount(), 5);
    EXPECT_EQ(list.FixedCount(), 2);
    EXPECT_FALSE(list.Modified);  // the user's file holds none of them

    auto refused = [&](const std::function<void()>& command) {
        try {
            command();
        } catch (const TTextError& e) {
            return e.Text().Id == IDS_LIST_FIXED;
        }
        return false;
    };
    struct Case {
        const char* what;
        std::initializer_list<int> rows;
        std::function<void()> command;
    } cases[] = {
        {"delete a fixed row", {0}, [&] { frame.ActDelWinExecute(); }},
        {"delete a fixed and a user's row", {1, 3}, [&] { frame.ListBoxWinKeyDown(kVkDelete); }},
        {"move a fixed row down", {1}, [&] { frame.MoveSelected(4); }},
        {"move fixed rows by drag", {0, 1}, [&] { frame.ListBoxWinDragDrop(frame, Row(3)); }},
        {"edit a fixed row", {1}, [&] { frame.ActEditWinExecute(); }},
        {"the monitor deletes a fixed record", {2}, [&] { frame.DeleteRecord(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame.ResetRows();
        Select(c.rows);
        EXPECT_TRUE(refused(c.command));
        EXPECT_EQ(Titles(), "F1,F2,1,2,3");
        EXPECT_FALSE(list.Modified);
    }
    EXPECT_EQ(dialog.shown, 0);
    frame.ResetRows();
    frame.ItemIndex = 0;
    EXPECT_FALSE(frame.ActEditWinUpdate());
    frame.ItemIndex = 2;
    EXPECT_TRUE(frame.ActEditWinUpdate());

    // A user's row cannot go in among them; a drop above them lands after them.
    frame.ResetRows();
    Select({4});
    frame.MoveSelected(0);
    EXPECT_EQ(Titles(), "F1,F2,3,1,2");
    TWinDescrList otherList;
    TFrameWinDescr other(dialog, clock);
    other.List = &otherList;
    other.AddRecord("x", "u", 0);
    other.SetSelected(0, true);
    frame.ListBoxWinDragDrop(other, Row(0));
    EXPECT_EQ(Titles(), "F1,F2,x,3,1,2");
    frame.ResetRows();
    Select({2, 3});
    frame.ActDelWinExecute();
    EXPECT_EQ(Titles(), "F1,F2,1,2");

    // The hover label says whose a row is.
    frame.ListBoxWinMouseMove(Row(1));
    EXPECT_EQ(frame.LabelWhen, "Record 2 from 4. Set by your administrator");

    // A new policy replaces the fixed records and keeps the user's.
    frame.SetFixed({{"G", "*"}});
    EXPECT_EQ(Titles(), "G,1,2");
    frame.SetFixed({});
    EXPECT_EQ(Titles(), "1,2");
    EXPECT_EQ(frame.RowCount(), 2);
}

}  // namespace
}  // namespace vellomar
