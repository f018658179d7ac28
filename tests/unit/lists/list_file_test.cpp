#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lists/win_descr.h"
#include "sim/faulty_file_system.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/texts.h"
#include "support/version_stamp.h"
#include "test_util.h"

namespace vellomar {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ReadFileBytes;
using test::WriteFileBytes;

constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Hand-built file bytes, little-endian.
std::string U32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
std::string I16(int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    return {static_cast<char>(u), static_cast<char>(u >> 8)};
}
std::string Entry(const std::string& text) {
    return I16(static_cast<int16_t>(text.size())) + text;
}

std::vector<std::string> Entries(const TWinDescrList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Strings(i));
    return out;
}

class ListFile : public ::testing::Test {
protected:
    ListFile() {
        ProgramPath = dir.File("vellomar.exe");
        AppVersion.ProductName = "Vellomar";
        app.log.LevelMask = LogLevelAll;
    }
    ~ListFile() override {
        ProgramPath.clear();
        AppVersion = TVersionStamp{};
    }
    std::string Path(const std::string& name = "closeit.pps") const { return dir.File(name); }
    std::string Log() const { return ReadFileBytes(app.log.FileName); }

    test::TempDir dir;
    test::ProgramSingletons app{dir};
};

TEST_F(ListFile, SaveWritesTheLayoutByteForByte) {
    TWinDescrList list;
    list.AddDescr("", "Win", "http://x/", "", 1, 0, 1700000000);
    list.Add("");
    list.AddDescr("sp", "été", "", "", 0, -1, -5);  // fits code page 1252: the old version
    list.SaveRecords("closeit.pps");
    EXPECT_FALSE(list.Modified);
    EXPECT_EQ(ReadFileBytes(Path()),
              "\x01\x00\x00\x00"s
              "\x03\x00\x00\x00"s
              "\x1e\x00"
              "\x01Win\x01http://x/\x01\x01"
              "1\x01"
              "0\x01"
              "1700000000"s
              "\x00\x00"s
              "\x10\x00"
              "sp\x01\xe9t\xe9\x01\x01\x01"
              "0\x01-1\x01-5"s);

    // All records deleted: the 8-byte header with count 0.
    list.Delete(2);
    list.Delete(1);
    list.Delete(0);
    list.Modified = true;
    list.SaveRecords("closeit.pps");
    EXPECT_EQ(ReadFileBytes(Path()), "\x01\x00\x00\x00\x00\x00\x00\x00"s);
}

TEST_F(ListFile, HandBuiltFilesLoadAsLaidOut) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> records;
        bool torn;  // kept aside as ".damaged", the user told, the whole records saved again
    } cases[] = {
        {"zero-length and negative-length entries are empty records",
         U32(1) + U32(4) + Entry("\x01T\x01U") + I16(0) + I16(-5) + Entry("last"),
         {"\x01T\x01U", "", "", "last"},
         false},
        {"count 0", U32(1) + U32(0), {}, false},
        {"negative count", U32(1) + U32(0xFFFFFFFF), {}, false},
        {"an empty file", "", {}, false},
        // Torn files keep the whole records read so far and stop there.
        {"entries beyond the count", U32(1) + U32(1) + Entry("a") + Entry("b"), {"a"}, true},
        {"header cut short", U32(1) + "\x02\x00", {}, true},
        {"fewer entries than counted", U32(1) + U32(3) + Entry("a") + Entry("b"), {"a", "b"}, true},
        {"a length cut in half", U32(1) + U32(2) + Entry("a") + "\x05", {"a"}, true},
        {"text shorter than its length",
         U32(1) + U32(2) + Entry("a") + I16(10) + "abc",
         {"a"},
         true},
        // A count far beyond what the file holds reserves nothing and reads what is there.
        {"huge count", U32(1) + U32(0x7FFFFFFF) + Entry("a") + Entry("b"), {"a", "b"}, true},
        // What NTFS can leave after a power cut: the size kept, the end of the data zeros.
        // Zeros read as empty records, which would match every window: they are dropped.
        {"a zero-filled tail", U32(1) + U32(3) + Entry("a") + std::string(40, '\0'), {"a"}, true},
        {"nothing but zeros", std::string(64, '\0'), {}, true},
        {"a header of zeros", std::string(8, '\0'), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(Path(), c.bytes);
        fs::remove(Path() + ".damaged");
        TWinDescrList list;
        if (c.torn) {
            try {
                list.LoadRecords("closeit.pps");
                ADD_FAILURE() << "no notice";
            } catch (const std::runtime_error& e) {
                // Told in words: no "0 whole records", no "1 whole records".
                const std::string took =
                    c.records.empty() ? " was damaged and held no whole record: the list starts "
                                        "empty. Vellomar"
                    : c.records.size() == 1
                        ? " was damaged. Vellomar took the one whole record it still holds and"
                        : " was damaged. Vellomar took the " + std::to_string(c.records.size()) +
                              " whole records it still holds and";
                EXPECT_EQ(std::string(e.what()), "The file \"" + Path() + "\"" + took +
                                                     " kept the damaged file as \"" + Path() +
                                                     ".damaged\".");
            }
            EXPECT_EQ(ReadFileBytes(Path() + ".damaged"), c.bytes);
            EXPECT_FALSE(fs::exists(Path()));
        } else {
            EXPECT_NO_THROW(list.LoadRecords("closeit.pps"));
            EXPECT_FALSE(fs::exists(Path() + ".damaged"));
        }
        EXPECT_EQ(Entries(list), c.records);
        EXPECT_EQ(list.Modified, c.torn);
        EXPECT_FALSE(list.NotLoaded);
    }
}

// A torn file is never made permanent: its whole records are saved in its place and the file
// itself stays aside; a second torn file later does not replace the first one kept.
TEST_F(ListFile, ATornFileIsKeptAsideAndItsWholeRecordsAreSaved) {
    const std::string torn = U32(1) + U32(3) + Entry("a") + Entry("b");
    WriteFileBytes(Path(), torn);
    TWinDescrList list;
    EXPECT_THROW(list.LoadRecords("closeit.pps"), std::runtime_error);
    list.SaveRecords("closeit.pps");
    EXPECT_EQ(ReadFileBytes(Path()), U32(1) + U32(2) + Entry("a") + Entry("b"));
    EXPECT_NE(Log().find("Kept damaged " + Path() + " as " + Path() + ".damaged"),
              std::string::npos);

    const std::string second = U32(1) + U32(9) + Entry("c");
    WriteFileBytes(Path(), second);
    TWinDescrList again;
    EXPECT_THROW(again.LoadRecords("closeit.pps"), std::runtime_error);
    EXPECT_EQ(Entries(again), std::vector<std::string>{"c"});
    EXPECT_EQ(ReadFileBytes(Path() + ".damaged"), torn);
    EXPECT_EQ(ReadFileBytes(Path() + ".damaged.2"), second);
}

TEST_F(ListFile, AnEmptyRecordMatchesEveryWindow) {
    WriteFileBytes(Path(), U32(1) + U32(1) + I16(0));
    TWinDescrList list;
    list.LoadRecords("closeit.pps");
    EXPECT_EQ(list.GetDescr(0), TWinDescr{});
    EXPECT_EQ(list.FindMatch("Any title", "http://any/"), 0);
}

TEST_F(ListFile, LoadingAppendsAndLeavesModifiedAsItWas) {
    WriteFileBytes(Path(), U32(1) + U32(1) + Entry("from file"));
    for (bool modified : {false, true}) {
        TWinDescrList list;
        list.Add("already");
        list.Modified = modified;
        list.LoadRecords("closeit.pps");
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"already", "from file"}));
        EXPECT_EQ(list.Modified, modified);
    }
}

TEST_F(ListFile, ARunThatOnlyReadsWritesNothing) {
    const std::string bytes = U32(1) + U32(1) + Entry("a");
    WriteFileBytes(Path(), bytes);
    auto stamp = fs::last_write_time(Path());
    TWinDescrList list;
    list.LoadRecords("closeit.pps");
    list.SaveRecords("closeit.pps");
    TWinDescrList never;
    never.SaveRecords("allowit.pps");
    EXPECT_EQ(ReadFileBytes(Path()), bytes);
    EXPECT_EQ(fs::last_write_time(Path()), stamp);
    EXPECT_FALSE(fs::exists(Path("allowit.pps")));
    EXPECT_EQ(Log().find("Save"), std::string::npos);
}

TEST_F(ListFile, MissingFileOrEmptyNameLoadsNothingAndSaysNothing) {
    TWinDescrList list;
    list.LoadRecords("closeit.pps");
    list.LoadRecords("");
    ProgramPath = dir.File("no such folder/vellomar.exe");
    list.LoadRecords("closeit.pps");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Modified);

    list.AddDescr("", "T", "U", "", 0, 0, 1);
    list.SaveRecords("");
    EXPECT_TRUE(list.Modified);
    EXPECT_EQ(Log().find("Save"), std::string::npos);
}

// A list file that exists but cannot be read (held open without sharing, no read right, a
// read error; here a folder in its place) or that holds a version this program does not know
// is kept as it is: the load throws and leaves the list as it was, additions stay in memory,
// and no save replaces the file until a load of it succeeds. Then its records come first and
// the additions after them.
TEST_F(ListFile, AFileThatCannotBeLoadedIsNeverSavedOver) {
    const std::string five =
        U32(1) + U32(5) + Entry("r1") + Entry("r2") + Entry("r3") + Entry("r4") + Entry("r5");
    struct Case {
        const char* what;
        std::function<void()> spoil;    // makes the list file unreadable
        std::function<void()> restore;  // makes it readable again
        std::string message;
    };
    const std::string unreadable = "Cannot read file \"" + Path() + "\". Is a directory";
    const std::string kept =
        "\n\nVellomar keeps this file as it is and saves nothing over it until it can read it; "
        "what is added to the list meanwhile is kept and saved after the file's own records.";
    const std::vector<Case> cases = {
        {"a file that cannot be read",
         [&] {
             fs::rename(Path(), Path() + ".away");
             fs::create_directory(Path());
         },
         [&] {
             fs::remove(Path());
             fs::rename(Path() + ".away", Path());
         },
         unreadable + kept},
        {"a version this program does not know",
         [&] { WriteFileBytes(Path(), U32(7) + five.substr(4)); },
         [&] { WriteFileBytes(Path(), five); },
         "The file \"" + Path() + "\" holds a list of version 7, which this Vellomar cannot read." +
             kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(Path(), five);
        c.spoil();
        TWinDescrList list;
        list.Add("kept");
        try {
            list.LoadRecords("closeit.pps");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // A text of ours, so that the user reads it in the chosen language.
            EXPECT_EQ(ErrorText(e).Id, IDS_ERR_KEPT_AS_IT_IS);
        }
        EXPECT_TRUE(list.NotLoaded);
        EXPECT_EQ(Entries(list), std::vector<std::string>{"kept"});
        list.Delete(0);

        // The periodic saves: the file is still unreadable, so it stays as it was; the log
        // hears why once.
        list.AddDescr("", "new", "u", "", 0, 0, 1);
        test::WriteFileBytes(app.log.FileName, "");
        EXPECT_NO_THROW(list.SaveRecords("closeit.pps"));
        EXPECT_NO_THROW(list.SaveRecords("closeit.pps"));
        const std::string log = Log();
        EXPECT_NE(log.find("Not saved yet: " + c.message.substr(0, c.message.find('\n')) + "\r\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Not saved yet", log.find("Not saved yet") + 1), std::string::npos);
        EXPECT_TRUE(list.Modified);
        EXPECT_TRUE(list.NotLoaded);
        c.restore();
        EXPECT_EQ(ReadFileBytes(Path()), five);

        // Readable again: the next save loads it and writes its five records, then the new one.
        list.SaveRecords("closeit.pps");
        EXPECT_FALSE(list.Modified);
        EXPECT_FALSE(list.NotLoaded);
        TWinDescrList loaded;
        loaded.LoadRecords("closeit.pps");
        EXPECT_EQ(Entries(loaded),
                  (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5",
                                            RecordText("", "new", "u", "", 0, 0, 1)}));
        fs::remove(Path());
    }
}

TEST_F(ListFile, RecordsRoundTripUpToTheLongestTextTheLayoutHolds) {
    TWinDescrList list;
    std::string longest(kMaxRecordText, 'x');
    longest[5] = kFieldSeparator;
    // Every byte a text can hold alone, and characters of every length in UTF-8.
    std::string allCharacters;
    for (int b = 0; b < 128; ++b)
        allCharacters.push_back(static_cast<char>(b));
    allCharacters += "é€Жʼ新\uFFFD\U0001F4EC\U0010FFFF";
    list.Add(longest);
    list.Add(allCharacters);
    list.AddDescr("s1", "T", "U", "s2", -2, 3, -4);
    list.Modified = true;
    list.SaveRecords("closeit.pps");

    TWinDescrList loaded;
    loaded.LoadRecords("closeit.pps");
    EXPECT_EQ(Entries(loaded), Entries(list));
    EXPECT_EQ(ReadFileBytes(Path()).substr(8, 2), "\xff\x7f");
}

// Version 1 holds texts in the ANSI code page (1252 here), as every earlier copy wrote them;
// version 2 holds UTF-8. Whatever the file, the list holds valid UTF-8.
TEST_F(ListFile, EachVersionIsReadInItsOwnEncoding) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> records;
    } cases[] = {
        {"old version: code page 1252 read as what it shows",
         U32(1) + U32(3) + Entry("\x01\xe9t\xe9\x01http://caf\xe9/") +
             Entry("\x01\x80 \x93q\x94 \x97 \x9f\xff") + Entry("plain"),
         {"\x01été\x01http://café/", "\x01€ “q” — Ÿÿ", "plain"}},
        {"old version: the five unassigned bytes read as the controls of their number",
         U32(1) + U32(1) + Entry("\x81\x8d\x8f\x90\x9d"),
         {"\u0081\u008d\u008f\u0090\u009d"}},
        {"new version: UTF-8 as it stands",
         U32(2) + U32(2) + Entry("\x01Новости") + Entry("\x01é"),
         {"\x01Новости", "\x01é"}},
        {"new version: bytes that are not UTF-8 become U+FFFD, the rest is kept",
         U32(2) + U32(1) +
             Entry("\x01"
                   "a\xe9"
                   "b\xF0\x9F"),
         {"\x01"
          "a\uFFFDb\uFFFD"}},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Path(), c.bytes);
        TWinDescrList list;
        list.LoadRecords("closeit.pps");
        EXPECT_EQ(Entries(list), c.records) << c.what;
        EXPECT_FALSE(list.Modified) << c.what;
    }
}

// The old version is written while every text has its place in the ANSI code page, so that an
// earlier copy of the program still reads the list whole; else the new version, for all.
TEST_F(ListFile, TheOldVersionIsWrittenWhileEveryTextFitsTheAnsiCodePage) {
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::string bytes;
    } cases[] = {
        {"plain", {"a", ""}, U32(1) + U32(2) + Entry("a") + I16(0)},
        {"code page 1252",
         {"été €", "Ÿ\u0081"},
         U32(1) + U32(2) + Entry("\xe9t\xe9 \x80") + Entry("\x9f\x81")},
        {"one title in Cyrillic: all in UTF-8",
         {"été", "Новости"},
         U32(2) + U32(2) + Entry("été") + Entry("Новости")},
        {"an emoji", {"Inbox \U0001F4EC"}, U32(2) + U32(1) + Entry("Inbox \U0001F4EC")},
        {"a character of Latin-1's neighbours", {"Łódź"}, U32(2) + U32(1) + Entry("Łódź")},
    };
    for (const auto& c : cases) {
        TWinDescrList list;
        for (const std::string& record : c.records)
            list.Add(record);
        list.Modified = true;
        list.SaveRecords("closeit.pps");
        EXPECT_EQ(ReadFileBytes(Path()), c.bytes) << c.what;
        TWinDescrList loaded;
        loaded.LoadRecords("closeit.pps");
        EXPECT_EQ(Entries(loaded), c.records) << c.what;
    }
}

TEST_F(ListFile, AnOldFileGainsATitleInAnotherScriptAndKeepsEveryCharacter) {
    WriteFileBytes(Path(), U32(1) + U32(2) +
                               Entry("\x01"
                                     "Caf\xe9 \x80 \x97 \xfc\x01") +
                               Entry("\x01*Se\xf1or*\x01"));
    TWinDescrList list;
    list.LoadRecords("closeit.pps");
    EXPECT_EQ(list.FindMatch("Café € — ü", ""), 0);
    EXPECT_EQ(list.FindMatch("El Señor de la casa", ""), 1);
    list.AddDescr("", "Новости дня", "", "", 1, 0, 1);
    list.SaveRecords("closeit.pps");

    const std::string bytes = ReadFileBytes(Path());
    EXPECT_EQ(bytes.substr(0, 8), U32(2) + U32(3));
    TWinDescrList loaded;
    loaded.LoadRecords("closeit.pps");
    EXPECT_EQ(Entries(loaded), Entries(list));
    EXPECT_EQ(loaded.GetDescr(0).Title, "Café € — ü");
    EXPECT_EQ(loaded.GetDescr(2).Title, "Новости дня");
}

TEST_F(ListFile, AnOverlongTitleIsShortenedInTheFileAndTheRestIsKept) {
    const std::string title(40000, 'T');
    TWinDescrList list;
    list.AddDescr("", "first", "u", "", 0, 0, 1);
    list.AddDescr("", title, "http://pop.example/", "", 1, 0, 1700000000);
    list.AddDescr("", "last", "u", "", 0, 0, 2);
    const auto before = Entries(list);
    list.SaveRecords("closeit.pps");
    EXPECT_EQ(Entries(list), before) << "saving changes nothing in memory";

    TWinDescrList loaded;
    loaded.LoadRecords("closeit.pps");
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Strings(0), before[0]);
    EXPECT_EQ(loaded.Strings(2), before[2]);
    EXPECT_EQ(loaded.Strings(1).size(), kMaxRecordText);
    TWinDescr d = loaded.GetDescr(1);
    EXPECT_EQ(d, (TWinDescr{"", d.Title, "http://pop.example/", "", 1, 0, 1700000000}));
    // The shortened title still names the window it was made from.
    EXPECT_EQ(loaded.FindMatch(title, "http://pop.example/"), 1);
}

TEST_F(ListFile, TheLongestOldRecordIsWrittenBackWholeThoughItsUtf8IsLonger) {
    // 32,767 bytes of "é" in code page 1252 are twice as many in UTF-8; the old version holds
    // them as they were, so nothing is cut.
    const std::string old = "\x01" + std::string(kMaxRecordText - 1, '\xe9');
    WriteFileBytes(Path(), U32(1) + U32(1) + Entry(old));
    TWinDescrList list;
    list.LoadRecords("closeit.pps");
    ASSERT_EQ(list.Strings(0).size(), 1 + 2 * (kMaxRecordText - 1));
    list.Modified = true;
    list.SaveRecords("closeit.pps");
    EXPECT_EQ(ReadFileBytes(Path()), U32(1) + U32(1) + Entry(old));

    // With a title that needs UTF-8 beside it, the same record is shortened to what the new
    // version holds, between whole characters, and still matches the title it came from.
    list.AddDescr("", "Ж", "", "", 0, 0, 0);
    list.SaveRecords("closeit.pps");
    TWinDescrList loaded;
    loaded.LoadRecords("closeit.pps");
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_LE(loaded.Strings(0).size(), kMaxRecordText);
    EXPECT_EQ(loaded.FindMatch(list.GetDescr(0).Title, ""), 0);
    EXPECT_EQ(loaded.Strings(1), list.Strings(1));
}

TEST_F(ListFile, AFailedSaveLeavesTheOldFileWholeAndTriesAgainNextTime) {
    TWinDescrList list;
    list.AddDescr("", "old", "u", "", 0, 0, 1);
    list.SaveRecords("closeit.pps");
    const std::string oldBytes = ReadFileBytes(Path());
    list.AddDescr("", "new", "u", "", 0, 0, 2);

    // The temporary file cannot be created: its name is taken by a folder (this works
    // even for a user whom permissions do not stop).
    const std::string temp = app.files.TempName(Path());
    fs::create_directory(temp);
    EXPECT_THROW(list.SaveRecords("closeit.pps"), std::runtime_error);
    EXPECT_TRUE(list.Modified);
    EXPECT_EQ(ReadFileBytes(Path()), oldBytes);
    // The log line comes before the file is touched.
    EXPECT_NE(Log().find("Save 2 Records To "), std::string::npos);
    EXPECT_TRUE(fs::is_directory(temp)) << "what the save did not create, it leaves alone";
    fs::remove(temp);

    // The complete new file cannot take the old one's place: a folder stands there now.
    // Nothing is left behind beside it.
    fs::remove(Path());
    fs::create_directories(Path() + "/inside");
    EXPECT_THROW(list.SaveRecords("closeit.pps"), std::runtime_error);
    EXPECT_TRUE(list.Modified);
    EXPECT_TRUE(fs::is_directory(Path()));
    EXPECT_FALSE(fs::exists(temp));
    fs::remove_all(Path());

    // The program's folder is gone.
    ProgramPath = dir.File("gone/vellomar.exe");
    EXPECT_THROW(list.SaveRecords("closeit.pps"), std::runtime_error);
    EXPECT_TRUE(list.Modified);
    ProgramPath = dir.File("vellomar.exe");

    list.SaveRecords("closeit.pps");
    EXPECT_FALSE(list.Modified);
    TWinDescrList loaded;
    loaded.LoadRecords("closeit.pps");
    EXPECT_EQ(Entries(loaded), Entries(list));
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(ListFile, TheLogLineNamesTheAutostartFolderWhenThereIsOne) {
    const std::string ownFolderPath = AppDirFile("closed.pps");
    struct Case {
        const char* entry;  // nullptr: no autostart value
        std::string logged;
    } cases[] = {
        {nullptr, ownFolderPath},
        {"", ownFolderPath},
        {"C:\\Apps\\Vellomar\\vellomar.exe", "C:\\Apps\\Vellomar\\closed.pps"},
        {"\"C:\\Program Files\\Vellomar\\vellomar.exe\"",
         "C:\\Program Files\\Vellomar\\closed.pps"},
        {"D:vellomar.exe", "D:closed.pps"},
    };
    for (const auto& c : cases) {
        app.registry.CreateKey(TRegRoot::LocalMachine, kRunKey);
        app.registry.SetDWord(TRegRoot::CurrentUser, kRunKey, "Vellomar", 1);  // not ours
        if (c.entry)
            app.registry.SetString(TRegRoot::LocalMachine, kRunKey, "Vellomar", c.entry);
        else
            app.shared.DeleteRegValue(TRegRoot::LocalMachine, kRunKey, "Vellomar");
        TWinDescrList list;
        list.AddDescr("", "a", "b", "", 1, 0, 1);
        list.AddDescr("", "c", "d", "", 1, 0, 1);
        const size_t logSize = Log().size();
        list.SaveRecords("closed.pps");
        std::string line = Log().substr(logSize);
        // A stamped line: "nn:ss:zzz:" and the stamp number before the text.
        const std::string text = "Save 2 Records To " + c.logged + " \r\n";
        ASSERT_GE(line.size(), text.size()) << line;
        EXPECT_EQ(line.substr(line.size() - text.size()), text) << (c.entry ? c.entry : "none");
        EXPECT_EQ(line[2], ':');
        EXPECT_EQ(line.substr(10).find(' '), line.size() - 10 - text.size() - 1) << line;
        // Wherever the entry points, the file goes to the program's own folder.
        EXPECT_EQ(ReadFileBytes(ownFolderPath).substr(4, 4), U32(2));
    }
}

TEST_F(ListFile, TheLogLineFollowsTheRunKeyThatHoldsTheEntry) {
    // A non-string value under our name, where the machine's entry would be, must not stop
    // the save: the user's entry, or else the program's folder, names the path.
    app.registry.CreateKey(TRegRoot::LocalMachine, kRunKey);
    app.registry.SetDWord(TRegRoot::LocalMachine, kRunKey, "Vellomar", 1);
    TWinDescrList list;
    list.AddDescr("", "a", "b", "", 1, 0, 1);
    size_t logSize = Log().size();
    EXPECT_NO_THROW(list.SaveRecords("closed.pps"));
    EXPECT_NE(Log().find("Save 1 Records To " + AppDirFile("closed.pps") + " ", logSize),
              std::string::npos);

    app.shared.DeleteRegValue(TRegRoot::LocalMachine, kRunKey, "Vellomar");
    app.registry.SetString(TRegRoot::CurrentUser, kRunKey, "Vellomar",
                           "\"C:\\Users\\u\\AppData\\Local\\Programs\\Vellomar\\vellomar.exe\"");
    logSize = Log().size();
    list.Modified = true;
    list.SaveRecords("closed.pps");
    EXPECT_NE(Log().find("Save 1 Records To "
                         "C:\\Users\\u\\AppData\\Local\\Programs\\Vellomar\\closed.pps ",
                         logSize),
              std::string::npos)
        << Log().substr(logSize);
}

TEST_F(ListFile, TheSaveLineIsATraceLine) {
    app.log.LevelMask = LogLevelAll & ~LogLevelTrace;
    TWinDescrList list;
    list.AddDescr("", "a", "b", "", 1, 0, 1);
    list.SaveRecords("closed.pps");
    EXPECT_EQ(Log().find("Save"), std::string::npos);
    EXPECT_TRUE(fs::exists(Path("closed.pps")));
}

// Records what the save asks of the file system, and what the new file holds when it is put
// in place.
class TRecordingFileSystem : public TFileSystem {
public:
    explicit TRecordingFileSystem(TFileSystem& real) : real_(real) {}
    std::vector<std::string> calls;
    std::string placedBytes;

    int64_t SeekEnd(std::FILE* file) override { return real_.SeekEnd(file); }
    void Write(std::FILE* file, const void* data, size_t size, const std::string& name) override {
        if (calls.empty() || calls.back() != "write")
            calls.push_back("write");
        real_.Write(file, data, size, name);
    }
    void Sync(std::FILE* file, const std::string& name) override {
        calls.push_back("sync");
        real_.Sync(file, name);
    }
    void Replace(const std::string& from, const std::string& to) override {
        calls.push_back("replace " + fs::path(from).filename().string() + " " +
                        fs::path(to).filename().string());
        placedBytes = ReadFileBytes(from);
        real_.Replace(from, to);
    }

private:
    TFileSystem& real_;
};

TEST_F(ListFile, TheNewFileReachesTheDiskBeforeItTakesTheOldOnesPlaceInOneStep) {
    TRecordingFileSystem recorder(app.files);
    FileSystem = &recorder;
    TWinDescrList list;
    for (int i = 0; i < 5000; ++i)  // more than one chunk
        list.AddDescr("", "title " + std::to_string(i), "http://x/", "", 0, 0, i);
    list.SaveRecords("closeit.pps");
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"write", "sync", "replace closeit.pps.tmp closeit.pps"}));
    EXPECT_EQ(recorder.placedBytes, ReadFileBytes(Path()));
    EXPECT_FALSE(fs::exists(Path() + ".tmp"));
}

// A full disk part-way, a write-through that fails, a replace the system refuses: each time the
// old file stays byte for byte, the save fails with one error, nothing is left beside the
// file, and the next save succeeds once the cause is gone.
TEST_F(ListFile, AFaultAtAnyStepOfTheSaveLeavesTheOldFileAndTheNextSaveSucceeds) {
    struct Case {
        const char* name;
        int64_t bytesUntilFull;
        bool failSync;
        bool failReplace;
    };
    const Case cases[] = {
        {"disk full at once", 0, false, false},
        {"disk full inside the header", 5, false, false},
        {"disk full after the first chunk", 70000, false, false},
        {"write-through fails", -1, true, false},
        {"replace refused", -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path());
        TWinDescrList list;
        list.AddDescr("", "old", "u", "", 0, 0, 1);
        list.SaveRecords("closeit.pps");
        const std::string oldBytes = ReadFileBytes(Path());
        for (int i = 0; i < 3000; ++i)
            list.AddDescr("", "new " + std::to_string(i), "http://n/", "", 0, 0, i);

        sim::TFaultyFileSystem faulty(app.files);
        faulty.BytesUntilFull = c.bytesUntilFull;
        faulty.FailSync = c.failSync;
        faulty.FailReplace = c.failReplace;
        FileSystem = &faulty;
        EXPECT_THROW(list.SaveRecords("closeit.pps"), std::runtime_error);
        EXPECT_EQ(faulty.Failures, 1);
        EXPECT_TRUE(list.Modified);
        EXPECT_EQ(ReadFileBytes(Path()), oldBytes);
        EXPECT_FALSE(fs::exists(app.files.TempName(Path())));

        FileSystem = &app.files;
        list.SaveRecords("closeit.pps");
        EXPECT_FALSE(list.Modified);
        TWinDescrList loaded;
        loaded.LoadRecords("closeit.pps");
        EXPECT_EQ(Entries(loaded), Entries(list));
    }
}

// What an earlier version's two-step replace left when it was stopped between its steps (the
// old file moved aside to ".old", the complete new one still at ".tmp", no list file), and a
// list file torn by a power cut beside such copies: a whole copy is preferred to a torn file,
// which is kept aside. A list file that reads whole is the list, and the copies beside it are
// out of date: they are removed.
TEST_F(ListFile, AListFileLeftAsideByAnInterruptedSaveIsRecovered) {
    const std::string older = U32(1) + U32(1) + Entry("older");
    const std::string newer = U32(1) + U32(2) + Entry("newer") + Entry("");
    const std::string cut = U32(1) + U32(2) + Entry("newer");  // the second entry is missing
    const std::string longer = newer + "x";                    // bytes after the last entry
    struct Case {
        const char* name;
        const char* main;  // nullptr: no list file
        const char* tmp;
        const char* old;
        std::vector<std::string> loaded;
        const char* from;  // the file recovered, nullptr: none
        bool damaged;      // the torn list file kept aside as ".damaged"
    };
    const std::vector<Case> cases = {
        {"new file complete", nullptr, "newer", "older", {"newer", ""}, ".tmp", false},
        {"new file cut short", nullptr, "cut", "older", {"older"}, ".old", false},
        {"new file too long", nullptr, "longer", "older", {"older"}, ".old", false},
        {"only the old one", nullptr, nullptr, "older", {"older"}, ".old", false},
        {"an empty list file after a power cut", "", nullptr, "older", {"older"}, ".old", false},
        {"nothing whole", nullptr, "cut", "cut", {}, nullptr, false},
        {"the list file stands", "older", "newer", "newer", {"older"}, nullptr, false},
        {"a torn list file beside a whole old one",
         "cut",
         nullptr,
         "older",
         {"older"},
         ".old",
         true},
        {"a torn list file beside a whole new one",
         "longer",
         "newer",
         "older",
         {"newer", ""},
         ".tmp",
         true},
        {"a torn list file and no whole copy", "cut", "cut", nullptr, {"newer"}, nullptr, true},
    };
    auto bytesOf = [&](std::string_view which) -> std::string {
        if (which == "older")
            return older;
        if (which == "newer")
            return newer;
        if (which == "cut")
            return cut;
        if (which == "longer")
            return longer;
        return "";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", ".tmp", ".old", ".damaged"})
            fs::remove(Path() + suffix);
        test::WriteFileBytes(app.log.FileName, "");
        if (c.main)
            WriteFileBytes(Path(), bytesOf(c.main));
        if (c.tmp)
            WriteFileBytes(Path() + ".tmp", bytesOf(c.tmp));
        if (c.old)
            WriteFileBytes(Path() + ".old", bytesOf(c.old));

        TWinDescrList list;
        const bool notice = c.damaged && !c.from;
        if (notice)
            EXPECT_THROW(list.LoadRecords("closeit.pps"), std::runtime_error);
        else
            EXPECT_NO_THROW(list.LoadRecords("closeit.pps"));
        EXPECT_EQ(Entries(list), c.loaded);
        // Only records taken from a torn file need saving again.
        EXPECT_EQ(list.Modified, notice);
        if (c.from) {
            EXPECT_NE(Log().find("Recovered " + Path() + " from " + Path() + c.from),
                      std::string::npos);
            // Moved back into its place, never copied or deleted.
            EXPECT_EQ(ReadFileBytes(Path()),
                      bytesOf(c.from == std::string(".tmp") ? c.tmp : c.old));
            EXPECT_FALSE(fs::exists(Path() + c.from));
        } else {
            EXPECT_EQ(Log().find("Recovered"), std::string::npos);
        }
        if (c.damaged)
            EXPECT_EQ(ReadFileBytes(Path() + ".damaged"), bytesOf(c.main));
        else
            EXPECT_FALSE(fs::exists(Path() + ".damaged"));
        const bool stands = c.main && !c.damaged && std::string_view(c.main) != "";
        for (auto [suffix, which] : {std::pair{".tmp", c.tmp}, std::pair{".old", c.old}}) {
            if (!which || (c.from && c.from == std::string(suffix)))
                continue;
            if (stands)
                EXPECT_FALSE(fs::exists(Path() + suffix)) << suffix << " out of date";
            else  // whatever was not recovered stays where it was
                EXPECT_EQ(ReadFileBytes(Path() + suffix), bytesOf(which)) << suffix;
        }
    }
}

// A user who deletes a list file by hand (to clear a history) does not get it back from a
// copy beside it: a whole list file, read or written, makes such copies out of date, and they
// go with it.
TEST_F(ListFile, AListFileDeletedByHandStaysDeleted) {
    const std::string older = U32(1) + U32(1) + Entry("older");
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "after a save" : "after a load");
        WriteFileBytes(Path(), U32(1) + U32(1) + Entry("current"));
        WriteFileBytes(Path() + ".old", older);
        WriteFileBytes(Path() + ".tmp", older);
        TWinDescrList list;
        if (saved) {
            list.AddDescr("", "t", "u", "", 0, 0, 1);
            list.SaveRecords("closeit.pps");
        } else {
            list.LoadRecords("closeit.pps");
        }
        fs::remove(Path());
        TWinDescrList next;
        next.LoadRecords("closeit.pps");
        EXPECT_EQ(next.Count(), 0);
        EXPECT_FALSE(fs::exists(Path()));
    }
}

TEST_F(ListFile, ARecoveredListIsReadEvenWhereItCannotBeMovedBack) {
    WriteFileBytes(Path() + ".old", U32(1) + U32(1) + Entry("older"));
    sim::TFaultyFileSystem faulty(app.files);
    faulty.FailReplace = true;
    FileSystem = &faulty;
    TWinDescrList list;
    list.LoadRecords("closeit.pps");
    EXPECT_EQ(Entries(list), std::vector<std::string>{"older"});
    EXPECT_TRUE(fs::exists(Path() + ".old"));
    EXPECT_FALSE(fs::exists(Path()));
}

namespace two_copies {

TWinDescrList MakeList(char variant, int count) {
    TWinDescrList list;
    for (int i = 0; i < count; ++i)
        list.AddDescr("", std::string(1, variant) + " title " + std::to_string(i),
                      "http://" + std::string(1, variant) + ".example/" + std::to_string(i), "", 0,
                      0, i);
    return list;
}

// Two copies of the program save the same list at the same moments: the last writer wins,
// but every save goes through and the list file is always one whole list, never a mix.
TEST_F(ListFile, TwoCopiesSavingTheSameListNeverLeaveATornOrMixedFile) {
    TWinDescrList a = MakeList('a', 3000), b = MakeList('b', 3500);
    a.SaveRecords("closeit.pps");
    const std::string bytesA = ReadFileBytes(Path());
    b.SaveRecords("closeit.pps");
    const std::string bytesB = ReadFileBytes(Path());
    constexpr int kSaves = 150;

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other copy: its own process, its own temporary name.
        int failures = 0;
        for (int i = 0; i < kSaves; ++i) {
            a.Modified = true;
            try {
                a.SaveRecords("closeit.pps");
            } catch (const std::exception&) {
                ++failures;
            }
        }
        _exit(failures == 0 ? 0 : 1);
    }
    int failures = 0, mixed = 0;
    for (int i = 0; i < kSaves; ++i) {
        b.Modified = true;
        try {
            b.SaveRecords("closeit.pps");
        } catch (const std::exception&) {
            ++failures;
        }
        const std::string bytes = ReadFileBytes(Path());
        if (bytes != bytesA && bytes != bytesB)
            ++mixed;
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other copy's saves failed";
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mixed, 0);
    const std::string last = ReadFileBytes(Path());
    EXPECT_TRUE(last == bytesA || last == bytesB);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace two_copies

// The administrator's records take part in look-ups but never reach the user's file, also when
// a file that could not be read at first is read at the save.
TEST_F(ListFile, FixedRecordsAreNeverSaved) {
    TWinDescrList list;
    list.SetFixed({{"Fixed", "http://f/*"}});
    list.AddDescr("", "Own", "http://o/", "", 0, 0, 0);
    EXPECT_EQ(list.FindMatch("Fixed", "http://f/page"), 0);
    list.SaveRecords("closeit.pps");
    TWinDescrList back;
    back.LoadRecords("closeit.pps");
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetDescr(0).Title, "Own");
    EXPECT_NE(Log().find("Save 1 Records To"), std::string::npos);

    WriteFileBytes(Path("allowit.pps"), U32(1) + U32(1) + Entry("from file"));
    TWinDescrList late;
    late.NotLoaded = true;
    late.SetFixed({{"Fixed", "*"}});
    late.AddDescr("", "Added", "u", "", 0, 0, 0);
    late.SaveRecords("allowit.pps");
    ASSERT_EQ(late.Count(), 3);
    EXPECT_EQ(late.GetDescr(0).Title, "Fixed");
    EXPECT_EQ(late.Strings(1), "from file");
    TWinDescrList saved;
    saved.LoadRecords("allowit.pps");
    EXPECT_EQ(saved.Count(), 2);
}

}  // namespace
}  // namespace vellomar
