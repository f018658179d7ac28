#include "browser/process_list.h"

#include <gtest/gtest.h>

#include "sim/sim_desktop.h"

namespace vellomar {
namespace {

struct ProcessListTest : ::testing::Test {
    sim::TSimDesktop desktop;
    TProcessList list{desktop};

    uint64_t Snapshots() const { return desktop.Calls().TakeProcessSnapshot; }
};

TEST_F(ProcessListTest, EntriesAreIdInEightUpperHexDigitsThenTheExecutableAsGiven) {
    desktop.AddProcess(412, "IEXPLORE.EXE");
    desktop.AddProcess(6699, "C:\\Program Files\\Opera\\opera.exe");
    desktop.AddProcess(0xFEDCBA98, "x");
    list.Refresh();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(0), "0000019C!IEXPLORE.EXE");
    EXPECT_EQ(list.Strings(1), "00001A2B!C:\\Program Files\\Opera\\opera.exe");
    EXPECT_EQ(list.Strings(2), "FEDCBA98!x");
}

TEST_F(ProcessListTest, GivesTheFileNamePartAfterTheLastBackslashOrColon) {
    struct Case {
        const char* exeFile;
        const char* name;
    } cases[] = {
        {"IEXPLORE.EXE", "IEXPLORE.EXE"},
        {"C:\\PROGRA~1\\INTERN~1\\IEXPLORE.EXE", "IEXPLORE.EXE"},
        {"D:IEXPLORE.EXE", "IEXPLORE.EXE"},
        {"\\\\server\\share\\opera.exe", "opera.exe"},
        {"C:/Program Files/opera.exe", "/Program Files/opera.exe"},  // "/" is no separator
        {"C:\\dir\\", ""},
        {"", ""},
    };
    uint32_t pid = 100;
    for (const Case& c : cases)
        desktop.AddProcess(pid++, c.exeFile);
    list.Refresh();
    pid = 100;
    for (const Case& c : cases) {
        std::string name = "before";
        list.FindProcess(pid++, name);
        EXPECT_EQ(name, c.name) << c.exeFile;
    }
    EXPECT_EQ(Snapshots(), 1u);
}

TEST_F(ProcessListTest, TakesAtMost255CharactersAfterTheMark) {
    std::string longName(300, 'a');
    desktop.AddProcess(7, longName);
    desktop.AddProcess(8, std::string(260, 'b') + "\\c.exe");  // the separator is cut off
    list.Refresh();
    std::string name;
    list.FindProcess(7, name);
    EXPECT_EQ(name, std::string(255, 'a'));
    list.FindProcess(8, name);
    EXPECT_EQ(name, std::string(255, 'b'));
}

TEST_F(ProcessListTest, AMissRefreshesOnceAndLeavesTheNameAlone) {
    desktop.AddProcess(412, "IEXPLORE.EXE");
    list.Refresh();
    std::string name = "kept";
    list.FindProcess(6699, name);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(Snapshots(), 2u);
    list.FindProcess(6699, name);
    EXPECT_EQ(Snapshots(), 3u);  // every miss looks again, once
}

TEST_F(ProcessListTest, ANewProcessIsFoundByOneRefreshAndThenFromTheList) {
    desktop.AddProcess(412, "IEXPLORE.EXE");
    list.Refresh();
    desktop.AddProcess(900, "NETSCAPE.EXE");
    std::string name;
    list.FindProcess(900, name);
    EXPECT_EQ(name, "NETSCAPE.EXE");
    EXPECT_EQ(Snapshots(), 2u);
    for (int i = 0; i < 3; ++i) {
        name.clear();
        list.FindProcess(900, name);
        list.FindProcess(412, name);
    }
    EXPECT_EQ(name, "IEXPLORE.EXE");
    EXPECT_EQ(Snapshots(), 2u);
}

TEST_F(ProcessListTest, AReusedIdGivesTheOldNameUntilAMissRefreshes) {
    desktop.AddProcess(412, "IEXPLORE.EXE");
    list.Refresh();
    desktop.RemoveProcess(412);
    desktop.AddProcess(412, "notepad.exe");
    desktop.AddProcess(413, "calc.exe");
    std::string name;
    list.FindProcess(412, name);
    EXPECT_EQ(name, "IEXPLORE.EXE");  // stale, and no snapshot for it
    list.FindProcess(413, name);      // a miss refills the list
    list.FindProcess(412, name);
    EXPECT_EQ(name, "notepad.exe");

    // Told that ids may have changed hands, the next look-up refreshes even on a hit, once.
    desktop.RemoveProcess(412);
    desktop.AddProcess(412, "msedge.exe");
    list.RefreshOnNextLookup();
    const uint64_t before = Snapshots();
    list.FindProcess(412, name);
    EXPECT_EQ(name, "msedge.exe");
    list.FindProcess(412, name);
    EXPECT_EQ(Snapshots(), before + 1);
}

TEST_F(ProcessListTest, WithoutASnapshotTheListStaysEmptyAndEveryLookupMisses) {
    desktop.AddProcess(412, "IEXPLORE.EXE");
    desktop.SetSnapshotAvailable(false);
    list.Refresh();
    EXPECT_EQ(list.Count(), 0);
    std::string name = "kept";
    list.FindProcess(412, name);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(Snapshots(), 2u);

    // A snapshot that works again fills the list at the next miss.
    desktop.SetSnapshotAvailable(true);
    list.FindProcess(412, name);
    EXPECT_EQ(name, "IEXPLORE.EXE");
}

TEST_F(ProcessListTest, ARefreshReplacesEveryEntry) {
    desktop.AddProcess(1, "a.exe");
    desktop.AddProcess(2, "b.exe");
    list.Refresh();
    desktop.RemoveProcess(1);
    list.Refresh();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), "00000002!b.exe");
}

}  // namespace
}  // namespace vellomar
