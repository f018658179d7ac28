// Stories of the monitor on a simulated desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/file_system.h"
#include "support/log_file.h"
#include "support/paths.h"
#include "support/policies.h"
#include "sim/posix_file_system.h"
#include "support/text_format.h"
#include "world.h"

namespace vellomar {
namespace {

using test::World;

std::string H(HWnd wnd) {
    return HexText(wnd);
}

TEST(Monitor, TheRoadOfOnePopup) {
    World w;
    w.Start();
    w.Tick();  // the first tick sees nothing
    EXPECT_TRUE(w.tray.active);
    EXPECT_EQ(w.tray.Picture(), kPictureWatching);

    HWnd popup =
        w.OpenExplorer("Win 100% %s - Microsoft Internet Explorer", "http://ads/", {0, 0, 800, 600},
                       /*addressVisible=*/false);
    HWnd edit = w.EditOf(popup);
    w.Tick();
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
    EXPECT_EQ(World::Entries(w.program->FormTheyWereClosed.List()), "Win 100% %s|http://ads/|1;");
    EXPECT_EQ(w.Main().Caption, "===1");

    w.desktop.RemoveWindow(popup);
    w.Tick();
    EXPECT_EQ(w.Main().Caption, "===0");
    // Closed by the monitor itself: nothing is learned.
    EXPECT_EQ(w.program->FormCloseIt.List().Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(w.dir.File("closed.pps")));
    w.Tick(17);
    EXPECT_TRUE(std::filesystem::exists(w.dir.File("closed.pps")));

    const std::string tail = "Wnd[" + H(popup) + "] Title[Win 100% %s] URL[http://ads/]";
    std::vector<std::string> expected = {
        "OpenBrowser Wnd[" + H(popup) + "] EditWnd[" + H(edit) + "] Title[] URL[]",
        "TitleChanged BrowserWnd " + tail,
        "Send Alt-F4 To " + tail,
        "!!-->>CloseBrwsWindStart BrowserWnd " + tail,
        "Save 1 Records To " + w.dir.File("closed.pps") + " ",
    };
    EXPECT_EQ(w.EventLines(), expected);
}

// Where the lists, the log and the settings go for each kind of copy: beside the program
// (portable, per user) or, for the copy the machine-wide package installed, in the user's
// roaming folder, made at the start, and under the user's key even where the machine's may be
// written.
TEST(Monitor, ACopyInstalledPerMachineKeepsTheUsersFilesAndSettingsInTheUsersPlaces) {
    struct Case {
        const char* name;
        bool marker;
        const char* appData;  // "" when the system names none
        const char* listFolder;
        TRegRoot settings;
    } cases[] = {
        {"portable or per user", false, "AppData", "Program Files/Vellomar",
         TRegRoot::LocalMachine},
        {"per machine", true, "AppData", "AppData/Vellomar", TRegRoot::CurrentUser},
        {"per machine, no roaming folder", true, "", "Program Files/Vellomar",
         TRegRoot::CurrentUser},
    };
    // A file system that makes folders, as the program's does.
    sim::TPosixFileSystem posix;
    FileSystem = &posix;
    struct TRestore {
        ~TRestore() { FileSystem = nullptr; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const std::string programFolder = w.dir.File("Program Files/Vellomar");
        std::filesystem::create_directories(programFolder);
        std::filesystem::create_directory(w.dir.File("AppData"));
        if (c.marker)
            test::WriteFileBytes(programFolder + "/vellomar.machine", "");
        w.platform.ProgramPath = programFolder + "/vellomar.exe";
        w.platform.UserAppData = *c.appData ? w.dir.File(c.appData) : "";
        w.Start();
        EXPECT_EQ(w.program->FormOptions.SettingsRoot, c.settings);
        w.Tick();
        HWnd popup = w.OpenExplorer("Win a prize", "http://ads/", {0, 0, 800, 600}, false);
        w.Tick(20);
        EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});

        const std::string lists = w.dir.File(c.listFolder);
        EXPECT_TRUE(std::filesystem::exists(lists + "/closed.pps"));
        const std::string log = test::ReadFileBytes(lists + "/vellomar.LOG");
        EXPECT_NE(log.find("Save 1 Records To " + lists + "/closed.pps "), std::string::npos)
            << log;
        if (lists != programFolder) {
            EXPECT_FALSE(std::filesystem::exists(programFolder + "/closed.pps"));
            EXPECT_FALSE(std::filesystem::exists(programFolder + "/vellomar.LOG"));
        }
        // The guide stays beside the program, whoever reads it.
        EXPECT_EQ(w.program->FormAbout.GuidePath(), programFolder + "/guide.html");
    }
}

// Copied where it may not write (a missing folder stands in for Program Files): the user is
// told once, the monitor goes on closing pop-ups, and failing saves raise no further notices.
TEST(Monitor, AFolderThatCannotBeWrittenIsToldOnceAndPopupsAreStillClosed) {
    World w;
    w.platform.ProgramPath = w.dir.File("missing") + "/vellomar.exe";
    w.Start();
    EXPECT_TRUE(w.tray.notices.empty()) << "told from the first tick";
    w.Tick();
    ASSERT_EQ(w.tray.notices.size(), 1u);
    EXPECT_EQ(w.tray.notices[0], UnwritableFolderNotice(AppDirFile("")).English());
    EXPECT_NE(w.tray.notices[0].find("cannot write in its folder"), std::string::npos);

    HWnd popup = w.OpenExplorer("Win a prize", "http://ads/", {0, 0, 800, 600}, false);
    w.Tick(40);  // two rounds of saves of They Were Closed, each failing
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
    EXPECT_EQ(w.tray.notices.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(w.dir.File("missing")));
    EXPECT_TRUE(w.errors.empty()) << "never a box";
}

// The log deleted while the program runs (by the user, or a cleaner): the next pop-up is
// closed, its record saved, and the log begins again with the banner.
TEST(Monitor, SavingGoesOnWhenTheLogIsDeleted) {
    World w;
    w.Start();
    w.Tick();
    std::filesystem::remove(w.dir.File("vellomar.LOG"));
    HWnd popup = w.OpenExplorer("Win a prize", "http://ads/", {0, 0, 800, 600}, false);
    w.Tick(20);
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
    TWinDescrList saved;
    saved.LoadRecords("closed.pps");
    EXPECT_EQ(World::Entries(saved), "Win a prize|http://ads/|1;");
    const std::string log = test::ReadFileBytes(w.dir.File("vellomar.LOG"));
    EXPECT_EQ(log.find("                ------ Start --- "), kUtf8ByteOrderMark.size()) << log;
    EXPECT_NE(log.find("Save 1 Records To "), std::string::npos) << log;
    EXPECT_TRUE(w.errors.empty());
}

// A log that cannot be written, in a folder that can: no notice about the folder, the lists
// are saved, and the log's failure is told once.
TEST(Monitor, ALogThatCannotBeWrittenIsToldOnceAndTheListsAreSaved) {
    World w;
    std::filesystem::create_directory(w.dir.File("vellomar.LOG"));  // in the log's place
    w.Start();
    w.Tick();
    ASSERT_EQ(w.tray.notices.size(), 1u);
    EXPECT_EQ(w.tray.notices[0],
              "Vellomar cannot write its log, and goes on without it:\n"
              "Cannot create log file \"" +
                  w.dir.File("vellomar.LOG") + "\"");
    HWnd popup = w.OpenExplorer("Win a prize", "http://ads/", {0, 0, 800, 600}, false);
    w.Tick(40);
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
    EXPECT_TRUE(std::filesystem::exists(w.dir.File("closed.pps")));
    EXPECT_EQ(w.tray.notices.size(), 1u);
    EXPECT_TRUE(w.errors.empty()) << "never a box";
}

// In a folder that cannot be written, a list file there that cannot be read is still
// reported: the folder's notice covers failed writes only.
TEST(Monitor, TheFolderNoticeDoesNotHideALoadError) {
    World w;
    // Nothing can be created: the log's name and the name tried beside it are folders.
    std::filesystem::create_directory(w.dir.File("vellomar.LOG"));
    std::filesystem::create_directory(Files().TempName(w.dir.File("vellomar.LOG")));
    std::filesystem::create_directory(w.dir.File("allowit.pps"));  // cannot be read
    w.Start();
    w.Tick();
    ASSERT_EQ(w.tray.notices.size(), 2u);
    EXPECT_EQ(w.tray.notices[0].find("Cannot read file \"" + w.dir.File("allowit.pps") + "\""), 0u)
        << w.tray.notices[0];
    EXPECT_EQ(w.tray.notices[1], UnwritableFolderNotice(AppDirFile("")).English());
    EXPECT_TRUE(w.errors.empty()) << "never a box";
}

TEST(Monitor, WindowsOpenBeforeTheFirstTickAreNeverClosedButStillBrowsed) {
    World w;
    w.Start();
    w.program->FormCloseIt.FrameWinDescr.AddRecord("Old", "http://old/", 0);
    HWnd old = w.OpenExplorer("Old", "http://old/");
    w.Tick(15);
    EXPECT_TRUE(w.desktop.CloseRequests().empty());
    EXPECT_EQ(World::Entries(w.program->FormTheyWereBrowsed.List()), "Old|http://old/|0;");
    int32_t index = 0;
    EXPECT_EQ(w.Main().ClassifyBrowser(w.program->BrowserRegistry.Items(0), index), cvNotReady);
    w.desktop.RemoveWindow(old);
    w.Tick();
    EXPECT_EQ(w.program->FormCloseIt.List().Count(), 1);  // not learned either
}

// Keys up: the order of precedence between the lists and the pop-up look.
TEST(Monitor, VerdictPrecedence) {
    struct Case {
        const char* what;
        const char* allowTitle;  // "" for no entry
        const char* closeTitle;
        bool popup;
        bool closed;
    } cases[] = {
        {"allow mask and exact close entry", "Shop*", "Shop now", false, true},
        {"allow mask and close mask", "Shop*", "*now", false, false},
        {"allow mask and pop-up look", "Shop*", "", true, false},
        {"exact allow entry and pop-up look", "Shop now", "", true, false},
        {"exact allow entry and exact close entry", "Shop now", "Shop now", false, false},
        {"close mask only", "", "*now", false, true},
        {"pop-up look only", "", "", true, true},
        {"nothing", "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.Start();
        w.Tick();
        const char* url = "http://shop/";
        if (*c.allowTitle)
            w.program->FormAllowIt.FrameWinDescr.AddRecord(c.allowTitle,
                                                           c.allowTitle[4] == '*' ? "*" : url, 0);
        if (*c.closeTitle)
            w.program->FormCloseIt.FrameWinDescr.AddRecord(c.closeTitle,
                                                           c.closeTitle[0] == '*' ? "*" : url, 0);
        w.OpenExplorer("Shop now", url, c.popup ? TRect{0, 0, 200, 400} : TRect{0, 0, 800, 600});
        w.Tick(3);
        EXPECT_EQ(w.desktop.CloseRequests().size(), c.closed ? 1u : 0u);
    }
}

TEST(Monitor, HoldingTheKeysLetsPopupsThroughAndTeachesTheLists) {
    World w;
    w.Start();
    w.Tick();
    w.program->FormCloseIt.FrameWinDescr.AddRecord("Listed", "http://l/", 0);
    w.desktop.SetKeyDown(kVkControl, true);  // "Hold Down Ctrl" is the default
    w.OpenExplorer("Popup", "http://p/", {0, 0, 200, 300});
    w.OpenExplorer("Listed", "http://l/");
    w.Tick(3);
    EXPECT_TRUE(w.Main().HoldKeyDown);
    EXPECT_EQ(w.tray.Picture(), kPictureHold);
    EXPECT_TRUE(w.desktop.CloseRequests().empty());
    // The pop-up is allowed once; the exact Close It entry is gone.
    EXPECT_EQ(World::Entries(w.program->FormAllowIt.List()), "Popup|http://p/|1;");
    EXPECT_EQ(w.program->FormCloseIt.List().Count(), 0);

    w.desktop.SetKeyDown(kVkControl, false);
    w.Tick(3);
    EXPECT_EQ(w.tray.Picture(), kPictureWatching);
    EXPECT_TRUE(w.desktop.CloseRequests().empty());  // the pop-up now stands in Allow It
}

TEST(Monitor, HoldKeyChoiceIsReadLiveFromTheOptions) {
    struct Case {
        int choice;
        bool ctrl, shift, held;
    } cases[] = {
        {1, true, false, true},  {1, true, true, true},   {1, false, true, false},
        {2, false, true, true},  {2, true, false, false}, {3, true, true, true},
        {3, true, false, false}, {3, false, true, false},
    };
    for (const auto& c : cases) {
        World w;
        w.Start();
        w.program->FormOptions.CheckSmart(c.choice);  // before OK: takes effect at once
        w.desktop.SetKeyDown(kVkControl, c.ctrl);
        w.desktop.SetKeyDown(kVkShift, c.shift);
        w.Tick();
        EXPECT_EQ(w.Main().HoldKeyDown, c.held) << c.choice << c.ctrl << c.shift;
    }
}

TEST(Monitor, TrayPictures) {
    World w;
    w.Start();
    EXPECT_EQ(w.tray.hint, "Vellomar 1.0 (1)");
    EXPECT_EQ(w.program->FormAbout.Label1Caption, "Vellomar 1.0 (1)");  // created last
    EXPECT_TRUE(w.mutex.open);
    EXPECT_EQ(w.mutex.name, "VellomarMutex");
    w.desktop.SetKeyDown(kVkControl, true);
    w.Tick();  // keys down at the first tick: no picture yet, the icon stays invisible
    EXPECT_TRUE(w.tray.active);
    EXPECT_TRUE(w.tray.pictures.empty());
    w.desktop.SetKeyDown(kVkControl, false);
    w.Tick();
    w.desktop.SetKeyDown(kVkControl, true);
    w.Tick();
    w.desktop.SetKeyDown(kVkControl, false);
    w.Tick(2);
    EXPECT_EQ(w.tray.pictures, (std::vector<int>{0, 1, 0}));
}

TEST(Monitor, AWindowClosedQuicklyIsLearned) {
    struct Case {
        double openSeconds;
        bool keysDown;
        bool learned;
    } cases[] = {{1.9, false, true}, {3.0, false, false}, {4.0, false, false}, {1.0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.openSeconds << " keys down " << c.keysDown);
        World w;
        w.Start();
        w.Tick();
        w.desktop.SetKeyDown(kVkControl, c.keysDown);
        w.program->FormAllowIt.FrameWinDescr.AddRecord("Quick", "http://q/", 0);
        HWnd wnd = w.OpenExplorer("Quick", "http://q/");
        w.Tick();  // seen at this tick's time
        w.clock.AdvanceSeconds(c.openSeconds - 0.1);
        w.desktop.RemoveWindow(wnd);
        w.Tick();
        EXPECT_EQ(World::Entries(w.program->FormCloseIt.List()),
                  c.learned ? "Quick|http://q/|1;" : "");
        // The exact Allow It entry gives way to the new Close It entry.
        EXPECT_EQ(w.program->FormAllowIt.List().Count(), c.learned ? 0 : 1);
        const std::string tail = "BrowserWnd Wnd[" + H(wnd) + "] Title[Quick] URL[http://q/]";
        auto lines = w.EventLines();
        EXPECT_EQ(lines.back(),
                  (c.learned ? "!!-->>CloseBrwsWind " : "!!-->>CloseBrwsWindStart ") + tail);
        if (c.learned) {
            EXPECT_EQ(w.tray.Picture(), kPictureLearned);
            w.Tick(4);
            EXPECT_EQ(w.tray.Picture(), kPictureLearned);
            w.Tick();
            EXPECT_EQ(w.tray.Picture(), kPictureWatching);
        }
    }
}

TEST(Monitor, AnOperaDocumentIsJudgedWithAnEmptyAddress) {
    World w;
    w.Start();
    w.Tick();
    w.program->FormCloseIt.FrameWinDescr.AddRecord("Ad page", "", 0);
    HWnd frame = w.OpenOpera({"News", "Ad page", "Mail"});
    w.Tick();
    EXPECT_EQ(w.Main().Caption, "===3");
    ASSERT_EQ(w.desktop.CloseRequests().size(), 1u);
    EXPECT_NE(w.desktop.CloseRequests()[0], frame);
    EXPECT_EQ(World::Entries(w.program->FormTheyWereClosed.List()), "Ad page||1;");
}

TEST(Monitor, AWindowThatIgnoresTheCloseRequestIsAskedOnce) {
    World w;
    w.Start();
    w.Tick();
    w.OpenExplorer("Stubborn", "http://s/", {0, 0, 100, 100});
    w.Tick(30);
    EXPECT_EQ(w.desktop.CloseRequests().size(), 1u);
    EXPECT_EQ(w.program->FormTheyWereClosed.List().Count(), 1);
}

TEST(Monitor, APageIsBrowsedOnceItsTitleStandsForASecond) {
    World w;
    w.Start();
    w.Tick();
    HWnd wnd = w.OpenExplorer("Page 0", "http://news/");
    for (int i = 1; i <= 20; ++i) {  // a new title every half second
        w.Tick(5);
        w.desktop.SetText(wnd, "Page " + std::to_string(i));
    }
    EXPECT_EQ(w.program->FormTheyWereBrowsed.List().Count(), 0);
    w.desktop.SetText(w.EditOf(wnd), "http://news/final");
    w.Tick(1);  // sees "Page 20"
    w.Tick(9);
    EXPECT_EQ(w.program->FormTheyWereBrowsed.List().Count(), 0);
    w.Tick(2);
    EXPECT_EQ(World::Entries(w.program->FormTheyWereBrowsed.List()),
              "Page 20|http://news/final|0;");
    w.Tick(30);
    EXPECT_EQ(w.program->FormTheyWereBrowsed.List().Count(), 1);

    // A hidden address bar is logged but not recorded.
    HWnd hidden = w.OpenExplorer("Hidden", "http://h/", {0, 0, 800, 600}, false);
    w.Main().HoldKeyDown = false;
    w.desktop.SetKeyDown(kVkControl, true);  // keep the pop-up open
    w.Tick(12);
    EXPECT_EQ(w.program->FormTheyWereBrowsed.List().Count(), 1);
    auto lines = w.EventLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "+TheyWereBrowsed BrowserWnd Wnd[" + H(hidden) +
                            "] Title[Hidden] URL[http://h/]"),
              lines.end());
}

TEST(Monitor, AFailedSaveIsReportedOnceAndRetried) {
    World w;
    w.Start();
    w.Tick();
    std::filesystem::create_directory(w.dir.File("closeit.pps.tmp"));  // blocks the save
    w.program->FormCloseIt.FrameWinDescr.AddRecord("A", "B", 0);
    w.Tick(19);
    ASSERT_EQ(w.tray.notices.size(), 1u);
    EXPECT_NE(w.tray.notices[0].find("closeit.pps"), std::string::npos);
    EXPECT_TRUE(w.Main().Timer1.Enabled);  // the monitor goes on
    w.Tick(700);                           // the same fault again: told once only
    EXPECT_EQ(w.tray.notices.size(), 1u);
    std::filesystem::remove(w.dir.File("closeit.pps.tmp"));
    w.Tick(20);
    EXPECT_TRUE(std::filesystem::exists(w.dir.File("closeit.pps")));
    EXPECT_FALSE(w.program->FormCloseIt.List().Modified);
    EXPECT_TRUE(w.errors.empty()) << "never a box";
}

// A list file torn before the start: the program starts, shows its icon and closes pop-ups
// while the notice waits to be read; no box is open, the log holds the whole text.
TEST(Monitor, ADamagedListFileIsToldWithoutStoppingTheWatch) {
    World w;
    test::WriteFileBytes(w.dir.File("closeit.pps"),
                         std::string("\x01\0\0\0\x03\0\0\0\x05\0ab", 12));
    w.Start();
    EXPECT_TRUE(w.errors.empty());
    ASSERT_EQ(w.tray.notices.size(), 1u);
    EXPECT_NE(w.tray.notices[0].find("held no whole record"), std::string::npos)
        << w.tray.notices[0];
    w.Tick();
    EXPECT_TRUE(w.tray.active);
    HWnd popup = w.OpenExplorer("Win a prize", "http://ads/", {0, 0, 200, 300});
    w.Tick();
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
    EXPECT_TRUE(w.errors.empty()) << "never a box";
    const auto lines = w.EventLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Notice: " + w.tray.notices[0]), lines.end());
}

TEST(Notices, EachTextIsToldOnceAndTheLastOnesAreKept) {
    sim::TRecordingTray tray;
    TNotices notices(tray);
    EXPECT_TRUE(notices.Tell("disk full"));
    EXPECT_FALSE(notices.Tell("disk full"));
    EXPECT_TRUE(notices.Tell("log lost:\nCannot create"));
    EXPECT_EQ(tray.notices, (std::vector<std::string>{"disk full", "log lost:\nCannot create"}));
    EXPECT_EQ(notices.Text(), "disk full\n\nlog lost:\nCannot create");
    for (int i = 0; i < 40; ++i)
        notices.Tell("fault " + std::to_string(i));
    EXPECT_EQ(notices.Told().size(), kMaxNotices);
    EXPECT_EQ(notices.Told().back(), "fault 39");
}

TEST(ErrorReport, OneBoxAtATimeAndNoRepeatWithinAMinute) {
    sim::TFakeClock clock;
    std::vector<std::string> shown;
    TErrorReport* self = nullptr;
    TErrorReport report(clock, [&](const std::string& text) {
        shown.push_back(text);
        self->Report("raised while the box is open");  // ticks go on inside a message box
    });
    self = &report;
    report.Report("disk full");
    report.Report("disk full");
    clock.AdvanceSeconds(30);
    report.Report("disk full");
    report.Report("another fault");
    clock.AdvanceSeconds(61);
    report.Report("another fault");
    EXPECT_EQ(shown, (std::vector<std::string>{"disk full", "another fault", "another fault"}));
}

TEST(Monitor, TrayDoubleClick) {
    World w;
    w.Start();
    w.Tick();
    w.Main().RxTrayIcon1DblClick();  // no browser ever in the foreground: nothing happens
    EXPECT_TRUE(w.desktop.CloseRequests().empty());
    HWnd wnd = w.OpenExplorer("Annoying - Microsoft Internet Explorer", "http://a/");
    w.desktop.SetForeground(wnd);
    w.Tick();
    w.Main().RxTrayIcon1DblClick();
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{wnd});
    EXPECT_EQ(World::Entries(w.program->FormCloseIt.List()), "Annoying|http://a/|0;");
    EXPECT_EQ(World::Entries(w.program->FormTheyWereClosed.List()), "Annoying|http://a/|1;");

    w.desktop.SetKeyDown(kVkControl, true);
    w.Tick();
    w.Main().RxTrayIcon1DblClick();
    EXPECT_EQ(World::Entries(w.program->FormAllowIt.List()), "Annoying|http://a/|0;");
    EXPECT_EQ(w.desktop.CloseRequests().size(), 1u);
}

TEST(Monitor, NoBrowsersStillCountsAndEndingSavesWhatChanged) {
    World w;
    w.Start();
    w.Tick(20);
    EXPECT_EQ(w.Main().Caption, "===0");
    EXPECT_EQ(w.Main().Timer1.Tag, 20);
    w.program->FormAllowIt.FrameWinDescr.AddRecord("x", "y", 0);
    w.program.reset();
    EXPECT_TRUE(std::filesystem::exists(w.dir.File("allowit.pps")));
    EXPECT_FALSE(std::filesystem::exists(w.dir.File("closeit.pps")));
    EXPECT_FALSE(w.mutex.open);
    EXPECT_FALSE(w.tray.active);
}

TEST(Monitor, TheEndOfTheSessionSavesWhatChangedAndFreesNothing) {
    World w;
    w.Start();
    w.Tick();
    w.program->FormAllowIt.FrameWinDescr.AddRecord("allowed", "http://a/", 0);
    w.program->FormTheyWereClosed.FrameWinDescr.AddRecord("closed", "http://c/", 1);
    w.program->EndSession();

    struct Case {
        const char* file;
        std::string entries;  // "" when the list is not saved
    } cases[] = {{"allowit.pps", "allowed|http://a/|0;"},
                 {"closed.pps", "closed|http://c/|1;"},
                 {"closeit.pps", ""},
                 {"browsed.pps", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(std::filesystem::exists(w.dir.File(c.file)), !c.entries.empty());
        if (c.entries.empty())
            continue;
        TWinDescrList saved;
        saved.LoadRecords(c.file);
        EXPECT_EQ(World::Entries(saved), c.entries);
    }
    EXPECT_FALSE(w.tray.active);
    EXPECT_FALSE(w.mutex.open);
    EXPECT_TRUE(w.errors.empty());

    // A modal loop or a tick further down the stack goes on with every object still there.
    ASSERT_NE(w.program->FormAllowIt.FrameWinDescr.List, nullptr);
    w.program->FormAllowIt.FrameWinDescr.AddRecord("after", "", 0);
    w.Tick();
    EXPECT_EQ(World::Entries(w.program->FormAllowIt.List()), "allowed|http://a/|0;after||0;");
    EXPECT_TRUE(w.errors.empty());
}

// At the end of the session Windows ends the process at its time-out: the user's own lists
// are saved first, and a list that cannot be saved is named in the log, never in a box that
// nobody could answer (nor dropped because a box is already open).
TEST(Monitor, TheEndOfTheSessionSavesTheUsersListsFirstAndLogsFailures) {
    World w;
    w.Start();
    w.Tick();
    for (TFormCloseIt* form : {static_cast<TFormCloseIt*>(&w.program->FormCloseIt),
                               static_cast<TFormCloseIt*>(&w.program->FormAllowIt),
                               static_cast<TFormCloseIt*>(&w.program->FormTheyWereBrowsed),
                               static_cast<TFormCloseIt*>(&w.program->FormTheyWereClosed)})
        form->FrameWinDescr.AddRecord("t", "u", 0);
    // Allow It cannot be saved: its temporary file's name is taken.
    std::filesystem::create_directory(Files().TempName(w.dir.File("allowit.pps")));
    w.program->EndSession();
    EXPECT_TRUE(w.errors.empty());

    std::vector<std::string> lines;
    for (const std::string& line : w.EventLines())
        if (line.starts_with("Save ") || line.starts_with("Not saved"))
            lines.push_back(line);
    const std::vector<std::string> expected = {
        "Save 1 Records To " + w.dir.File("closeit.pps") + " ",
        "Save 1 Records To " + w.dir.File("allowit.pps") + " ",
        "Not saved: Cannot create file \"" + w.dir.File("allowit.pps") + "\". Is a directory",
        "Save 1 Records To " + w.dir.File("browsed.pps") + " ",
        "Save 1 Records To " + w.dir.File("closed.pps") + " ",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace vellomar

namespace vellomar {
namespace {

TEST(MainForm, ClosingIsAllowedOnlyAfterExitOrTheEndOfTheSession) {
    test::World w;
    w.Start();
    w.Tick();
    EXPECT_FALSE(w.Main().FormCloseQuery());  // a close message from elsewhere only hides
    w.Main().Exit1Click();
    EXPECT_FALSE(w.tray.active);
    EXPECT_TRUE(w.Main().FormCloseQuery());

    test::World ending;
    ending.Start();
    EXPECT_EQ(ending.Main().WMQueryEndSession(), 1);
    EXPECT_TRUE(ending.Main().FormCloseQuery());

    struct Case {
        uintptr_t wParam;
        intptr_t lParam;
        bool opens;
    } cases[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}, {0, 2, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TFormBrantor::WMShowOptions(c.wParam, c.lParam), c.opens);
}

namespace title_lines {

size_t CountTitleLines(World& w) {
    auto lines = w.EventLines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("TitleChanged", 0) == 0;
    }));
}

// A window whose address cannot be read starts the settle second again every tick, but says so
// in the log only when what it would say is new.
TEST(Monitor, ATitleLineIsWrittenOnlyWhenTheTitleOrAddressDiffersFromTheLastOne) {
    World w;
    w.Start();
    w.Tick();
    HWnd wnd = w.OpenExplorer("Page", "http://p/");
    HWnd edit = w.EditOf(wnd);
    w.desktop.SetTextRead(edit, sim::TTextRead::Fails);
    w.Tick(30);
    EXPECT_EQ(CountTitleLines(w), 1u);
    EXPECT_EQ(w.program->FormTheyWereBrowsed.List().Count(), 0);  // it never settles

    w.desktop.SetText(wnd, "Other");
    w.Tick(10);
    EXPECT_EQ(CountTitleLines(w), 2u);

    w.desktop.SetTextRead(edit, sim::TTextRead::Answers);  // the address can be read again
    w.Tick(10);
    EXPECT_EQ(CountTitleLines(w), 3u);
    auto lines = w.EventLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "TitleChanged BrowserWnd Wnd[" + H(wnd) + "] Title[Other] URL[http://p/]"),
              lines.end());

    w.desktop.SetText(wnd, "Page");  // a title seen before is a change all the same
    w.Tick(10);
    EXPECT_EQ(CountTitleLines(w), 4u);
}

}  // namespace title_lines

TEST(Monitor, AWindowThatRetitlesItselfEveryTickIsLoggedAFewTimesASecond) {
    World w;
    w.Start();
    w.Tick();
    HWnd page = w.OpenExplorer("Counter - Microsoft Internet Explorer", "http://news/");
    constexpr int kTicks = 27;  // 2.7 s, a new title at every tick
    for (int i = 0; i < kTicks; ++i) {
        w.Tick();
        w.desktop.SetText(page, "Counter " + std::to_string(i) + " - Microsoft Internet Explorer");
    }
    w.Tick();
    w.desktop.RemoveWindow(page);
    w.Tick();
    const std::vector<std::string> lines = w.EventLines();
    const std::string wnd = "Wnd[" + H(page) + "]";
    int written = 0;
    int64_t leftOut = 0;
    for (const std::string& line : lines) {
        if (line.starts_with("TitleChanged BrowserWnd " + wnd))
            ++written;
        if (line.starts_with("LeftOut BrowserWnd " + wnd + " Lines["))
            leftOut += std::stoll(line.substr(line.find("Lines[") + 6));
    }
    EXPECT_LE(written, 4 * kLogLinesPerKeyPerSecond);
    EXPECT_EQ(written + leftOut, kTicks + 1);
    // The window's end is written, after the count of its last lines.
    auto end = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with("!!-->>CloseBrwsWindStart BrowserWnd " + wnd);
    });
    ASSERT_NE(end, lines.end());
    ASSERT_NE(end, lines.begin());
    EXPECT_EQ(end[-1], "LeftOut BrowserWnd " + wnd + " Lines[3]");
}

// Policies written as Group Policy writes them: fixed entries judge like the user's, the keys
// cannot remove them, learning can be switched off, and a bad value is left out with a line.
TEST(Monitor, PoliciesFixEntriesAndSettings) {
    World w;
    const char* key = "SOFTWARE\\Policies\\Quarnel\\Vellomar";
    w.registry.CreateKey(TRegRoot::LocalMachine, key);
    w.registry.SetValue(TRegRoot::LocalMachine, key, "CloseIt",
                        PolicyLines({"Fixed ad|http://ads/*", "bad\x02"}));
    w.registry.SetValue(TRegRoot::LocalMachine, key, "AllowIt", PolicyLines({"Bank*"}));
    w.registry.SetDWord(TRegRoot::LocalMachine, key, "Learning", 0);
    w.registry.SetDWord(TRegRoot::LocalMachine, key, "SwitchSmart", 9);
    w.Start();
    w.Tick();
    TProgram& p = *w.program;
    EXPECT_EQ(p.FormCloseIt.List().FixedCount(), 1);
    EXPECT_EQ(p.FormAllowIt.List().FixedCount(), 1);
    const std::string log = test::ReadFileBytes(p.Log.FileName);
    EXPECT_NE(log.find("CloseIt ignored: line 2 is damaged"), std::string::npos);
    EXPECT_NE(log.find("SwitchSmart ignored: 9 is not between 1 and 3"), std::string::npos);
    EXPECT_NE(log.find("Policies in force: Learning=0 CloseIt=1 AllowIt=1"), std::string::npos);

    HWnd ad = w.OpenExplorer("Fixed ad", "http://ads/1");
    w.OpenExplorer("Bank login", "http://bank/", {0, 0, 200, 300});  // a pop-up's shape
    w.Tick(3);
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{ad});

    // With the keys down the fixed entry lets the window through and stays.
    w.desktop.SetKeyDown(kVkControl, true);
    w.OpenExplorer("Fixed ad", "http://ads/*");
    w.Tick(3);
    EXPECT_EQ(w.desktop.CloseRequests().size(), 1u);
    EXPECT_EQ(p.FormCloseIt.List().FixedCount(), 1);
    w.desktop.SetKeyDown(kVkControl, false);

    // Learning is off: a page closed at once is not learned.
    HWnd quick = w.OpenExplorer("Quick", "http://q/");
    w.Tick();
    w.desktop.RemoveWindow(quick);
    w.Tick();
    EXPECT_EQ(p.FormCloseIt.List().Count(), 1);

    // The policy goes: at the next announcement the entry goes and learning is back.
    w.registry.SetValue(TRegRoot::LocalMachine, key, "CloseIt", PolicyLines({}));
    w.registry.SetDWord(TRegRoot::LocalMachine, key, "Learning", 1);
    p.PoliciesChanged();
    EXPECT_EQ(p.FormCloseIt.List().Count(), 0);
    EXPECT_TRUE(p.FormOptions.LearningOn());
    p.FormTheyWereClosed.SaveList();
    p.FormCloseIt.SaveList();
    ProgramPath.clear();
}

}  // namespace
}  // namespace vellomar
