#include "support/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/fake_clock.h"
#include "sim/faulty_file_system.h"
#include "sim/posix_file_system.h"
#include "support/file_system.h"
#include "test_util.h"

namespace vellomar {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// 15 December 2026, 13:05:09.042
TDateTime SampleTime() {
    return EncodeDateTime({2026, 12, 15, 13, 5, 9, 42});
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(LogFile, StartEmptiesAnOldLogOrCreatesANewOneAndTheBannerComesFirst) {
    TempDir dir;
    sim::TFakeClock clock(SampleTime());
    const std::string expected = "                ------ Start --- 15/12/26 13:05:09 ---\r\n";
    for (bool exists : {false, true}) {
        std::string name = dir.File("prog.LOG");
        if (exists)
            test::WriteFileBytes(name, "last run's lines\r\n");
        else
            std::filesystem::remove(name);
        TLogFile log(name, false, clock);
        EXPECT_EQ(ReadFileBytes(name), kUtf8ByteOrderMark);
        log.WriteStartBanner();
        EXPECT_EQ(ReadFileBytes(name), std::string(kUtf8ByteOrderMark) + expected)
            << "file existed: " << exists;
    }
}

TEST(LogFile, KeepContentsLeavesTheFileAsItWas) {
    TempDir dir;
    sim::TFakeClock clock;
    test::WriteFileBytes(dir.File("a.LOG"), "old\r\n");
    TLogFile log(dir.File("a.LOG"), true, clock);
    EXPECT_EQ(ReadFileBytes(dir.File("a.LOG")), "old\r\n");
}

// A kept log that earlier copies wrote in the ANSI code page gets one line that says UTF-8
// follows, before the first new line; a kept UTF-8 log, or an empty one, gets none.
TEST(LogFile, AKeptLogInTheOldEncodingIsContinuedInUtf8AfterALineThatSaysSo) {
    TempDir dir;
    sim::TFakeClock clock(SampleTime());
    const std::string bom(kUtf8ByteOrderMark);
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"old encoding", "caf\xe9\r\n", "caf\xe9\r\nLog continues in UTF-8\r\nНовости\r\n"},
        {"shorter than the mark", "\xe9", "\xe9Log continues in UTF-8\r\nНовости\r\n"},
        {"UTF-8 already", bom + "café\r\n", bom + "café\r\nНовости\r\n"},
        {"empty", "", bom + "Новости\r\n"},
    };
    for (const auto& c : cases) {
        const std::string name = dir.File("kept.LOG");
        test::WriteFileBytes(name, c.before);
        TLogFile log(name, true, clock);
        log.LevelMask = LogLevelAll;
        log.WriteLine(LogLevelInfo, "Новости", false);
        EXPECT_EQ(ReadFileBytes(name), c.after) << c.what;
    }
}

TEST(LogFile, TheStampCountsTheNoteAndTheMark) {
    TempDir dir;
    sim::TFakeClock clock(SampleTime());
    const std::string name = dir.File("kept.LOG");
    test::WriteFileBytes(name, "old\r\n");
    TLogFile log(name, true, clock);
    log.LevelMask = LogLevelAll;
    log.WriteLine(LogLevelEvent, "Заголовок", true);
    const std::string bytes = ReadFileBytes(name);
    const size_t offset = bytes.find("05:09:042:");
    ASSERT_NE(offset, std::string::npos);
    EXPECT_EQ(bytes.substr(offset + 10),
              std::to_string(TLogFile::StampNumber(18, static_cast<uint32_t>(offset))) +
                  " Заголовок\r\n");
}

TEST(LogFile, LineLayouts) {
    TempDir dir;
    sim::TFakeClock clock(SampleTime());
    TLogFile log(dir.File("a.LOG"), false, clock);
    log.LevelMask = LogLevelAll;
    log.WriteLine(LogLevelInfo, "plain", false);
    log.WriteLine(LogLevelEvent, "", true);
    // Format characters in a window title are written literally.
    log.WriteLine(LogLevelEvent, "Title[100%s %d %n]", true);
    auto lines = SplitLines(ReadFileBytes(dir.File("a.LOG")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(kUtf8ByteOrderMark) + "plain");
    EXPECT_EQ(lines[1], "05:09:042:");
    std::string stamp = std::to_string(TLogFile::StampNumber(18, 3 + 7 + 12));
    EXPECT_EQ(lines[2], "05:09:042:" + stamp + " Title[100%s %d %n]");
}

TEST(LogFile, EveryStampChecksAgainstItsRealOffset) {
    TempDir dir;
    sim::TFakeClock clock(SampleTime());
    TLogFile log(dir.File("a.LOG"), false, clock);
    log.LevelMask = LogLevelAll;
    log.WriteStartBanner();
    std::vector<std::string> texts = {"one", "Send Alt-F4 To Wnd[1A2B]", std::string(300, 'x'),
                                      "x"};
    for (const auto& t : texts)
        log.WriteLine(LogLevelTrace, t, true);

    std::string bytes = ReadFileBytes(dir.File("a.LOG"));
    size_t offset = bytes.find("\r\n") + 2;  // past the banner
    for (const auto& text : texts) {
        size_t end = bytes.find("\r\n", offset);
        std::string line = bytes.substr(offset, end - offset);
        std::string afterPrefix = line.substr(10);
        size_t blank = afterPrefix.find(' ');
        int32_t stamp = std::stoi(afterPrefix.substr(0, blank));
        EXPECT_EQ(afterPrefix.substr(blank + 1), text);
        EXPECT_EQ(stamp, TLogFile::StampNumber(static_cast<uint32_t>(text.size()),
                                               static_cast<uint32_t>(offset)));
        // The low four bits alone reveal a line that was moved.
        EXPECT_NE(stamp & 0xF, TLogFile::StampNumber(static_cast<uint32_t>(text.size()),
                                                     static_cast<uint32_t>(offset + 1)) &
                                   0xF);
        offset = end + 2;
    }
}

TEST(LogFile, StampPacking) {
    // offset 0x12345, length 0x1FF: offset<<12 | (length & 0xFF)<<4 | xor of offset nibbles.
    uint32_t expected = (0x12345u << 12) | (0xFFu << 4) | (1 ^ 2 ^ 3 ^ 4 ^ 5);
    EXPECT_EQ(TLogFile::StampNumber(0x1FF, 0x12345), static_cast<int32_t>(expected));
    // Large offsets wrap into a negative number and still carry the full check.
    EXPECT_LT(TLogFile::StampNumber(1, 0x80000), 0);
}

TEST(LogFile, MaskDecidesWhatIsWritten) {
    struct Case {
        int32_t mask;
        int32_t level;
        bool written;
    } cases[] = {
        {1, LogLevelInfo, true},
        {1, LogLevelEvent, false},
        {1, LogLevelTrace, false},
        {1, LogLevelAll, true},
        {65535, LogLevelEvent, true},
        {65535, LogLevelTrace, true},
        {0, LogLevelAll, false},
        {0, LogLevelInfo, false},
        {LogLevelEvent, LogLevelTrace, false},
    };
    TempDir dir;
    sim::TFakeClock clock;
    for (const auto& c : cases) {
        TLogFile log(dir.File("m.LOG"), false, clock);
        log.LevelMask = c.mask;
        log.WriteLine(c.level, "line", false);
        EXPECT_EQ(ReadFileBytes(dir.File("m.LOG")) == std::string(kUtf8ByteOrderMark) + "line\r\n",
                  c.written)
            << "mask " << c.mask << " level " << c.level;
    }
}

TEST(LogFile, ADeletedLogIsCreatedAgainBeginningWithTheBanner) {
    TempDir dir;
    sim::TFakeClock clock(SampleTime());
    TLogFile log(dir.File("d.LOG"), false, clock);
    std::filesystem::remove(dir.File("d.LOG"));
    // A line the mask drops never touches the file.
    EXPECT_NO_THROW(log.WriteLine(LogLevelEvent, "dropped", true));
    EXPECT_FALSE(std::filesystem::exists(dir.File("d.LOG")));
    EXPECT_NO_THROW(log.WriteLine(LogLevelInfo, "kept", false));
    EXPECT_EQ(ReadFileBytes(dir.File("d.LOG")),
              std::string(kUtf8ByteOrderMark) +
                  "                ------ Start --- 15/12/26 13:05:09 ---\r\nkept\r\n");
    EXPECT_TRUE(log.Failure.Empty());
}

// A log that cannot be written (here its name is taken by a folder) never throws: the line is
// dropped, and the failure is handed out to be reported once.
TEST(LogFile, ALogThatCannotBeWrittenDropsTheLineAndReportsOnce) {
    TempDir dir;
    sim::TFakeClock clock;
    TLogFile log(dir.File("d.LOG"), false, clock);
    std::filesystem::remove(dir.File("d.LOG"));
    std::filesystem::create_directory(dir.File("d.LOG"));
    log.LevelMask = LogLevelAll;
    EXPECT_NO_THROW(log.WriteLine(LogLevelInfo, "lost", false));
    EXPECT_NO_THROW(log.WriteStartBanner());
    const std::string failure = log.TakeFailure().English();
    EXPECT_NE(failure.find("Cannot open log file \"" + dir.File("d.LOG") + "\""), std::string::npos)
        << failure;
    EXPECT_TRUE(log.TakeFailure().Empty());
    log.WriteLine(LogLevelInfo, "lost again", false);
    EXPECT_TRUE(log.TakeFailure().Empty());
}

TEST(LogFile, ALogThatCannotBeCreatedGoesSilentAndSaysSo) {
    TempDir dir;
    sim::TFakeClock clock;
    TLogFile log(dir.File("missing-folder/x.LOG"), false, clock);
    EXPECT_TRUE(log.CannotCreate);
    log.LevelMask = LogLevelAll;
    EXPECT_NO_THROW(log.WriteStartBanner());
    EXPECT_NO_THROW(log.WriteLine(LogLevelInfo, "dropped", true));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing-folder")));
    EXPECT_FALSE(TLogFile(dir.File("y.LOG"), false, clock).CannotCreate);
}

TEST(LogFile, AnAbsurdlyLongTextIsWrittenWhole) {
    TempDir dir;
    sim::TFakeClock clock;
    TLogFile log(dir.File("l.LOG"), false, clock);
    std::string text(3 * 1024 * 1024, 'a');
    text[12345] = '\0';  // bytes pass unchanged, NULs included
    log.WriteLine(LogLevelInfo, text, false);
    EXPECT_EQ(ReadFileBytes(dir.File("l.LOG")), std::string(kUtf8ByteOrderMark) + text + "\r\n");
}

TEST(LogFile, SeparatorsFollowTheUser) {
    TempDir dir;
    sim::TFakeClock clock(SampleTime());
    TLogFile log(dir.File("s.LOG"), false, clock);
    log.DateSeparator = '.';
    log.TimeSeparator = '-';
    log.LevelMask = LogLevelAll;
    log.WriteStartBanner();
    log.WriteLine(LogLevelEvent, "", true);
    EXPECT_EQ(ReadFileBytes(dir.File("s.LOG")),
              std::string(kUtf8ByteOrderMark) +
                  "                ------ Start --- 15.12.26 13-05-09 ---\r\n05-09-042-\r\n");
}

TEST(LogFile, FileNameFollowsTheProgram) {
    struct Case {
        const char* program;
        const char* log;
    } cases[] = {
        {"C:\\Program Files\\Vellomar\\vellomar.exe", "C:\\Program Files\\Vellomar\\vellomar.LOG"},
        {"C:\\a.b\\prog", "C:\\a.b\\prog.LOG"},
        {"/tmp/x/vellomar.exe", "/tmp/x/vellomar.LOG"},
        {"prog.tar.exe", "prog.tar.LOG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFileNameFor(c.program), c.log);
}

namespace log_cap {

// The text and stamp of each stamped line, checked against the offset where it begins.
void ExpectStampsMatchOffsets(const std::string& bytes) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        size_t end = bytes.find("\r\n", offset);
        ASSERT_NE(end, std::string::npos);
        std::string line = bytes.substr(offset, end - offset);
        if (line.size() > 10 && line[2] == ':' && line[9] == ':') {
            std::string afterPrefix = line.substr(10);
            size_t blank = afterPrefix.find(' ');
            std::string text = afterPrefix.substr(blank + 1);
            EXPECT_EQ(std::stoi(afterPrefix.substr(0, blank)),
                      TLogFile::StampNumber(static_cast<uint32_t>(text.size()),
                                            static_cast<uint32_t>(offset)))
                << line;
        }
        offset = end + 2;
    }
}

std::string ReadAt(const std::string& name, uint64_t offset) {
    std::ifstream in(name, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class LogCap : public ::testing::Test {
protected:
    LogCap() { FileSystem = &files; }
    ~LogCap() override { FileSystem = nullptr; }
    TempDir dir;
    sim::TPosixFileSystem files;
    sim::TFakeClock clock{SampleTime()};
};

TEST_F(LogCap, ALogPastTheCapMovesAsideAndTheNewOneSaysWhereItContinuesFrom) {
    const std::string name = dir.File("vellomar.LOG");
    test::WriteFileBytes(name + ".1", "an older log\r\n");
    TLogFile log(name, false, clock);
    log.LevelMask = LogLevelAll;
    log.WriteStartBanner();
    log.WriteLine(LogLevelEvent, "first", true);
    const std::string head = ReadFileBytes(name);

    // At the cap the file still grows.
    std::filesystem::resize_file(name, kLogMaxSize);  // sparse: no 64 MiB written
    log.WriteLine(LogLevelEvent, "at the cap", true);
    EXPECT_GT(std::filesystem::file_size(name), static_cast<uintmax_t>(kLogMaxSize));
    EXPECT_EQ(ReadFileBytes(name + ".1"), "an older log\r\n");

    // Past it, the next line starts a new file.
    const uint64_t full = std::filesystem::file_size(name);
    log.WriteLine(LogLevelEvent, "after", true);
    EXPECT_EQ(std::filesystem::file_size(name + ".1"), full);
    std::string moved(head.size(), '\0');
    std::ifstream(name + ".1", std::ios::binary)
        .read(moved.data(), static_cast<std::streamsize>(moved.size()));
    EXPECT_EQ(moved, head);

    const std::string bytes = ReadFileBytes(name);
    std::vector<std::string> lines = SplitLines(bytes);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(kUtf8ByteOrderMark) +
                            "                ------ Start --- 15/12/26 13:05:09 ---");
    EXPECT_EQ(lines[1].substr(0, 10), "05:09:042:");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 33), "Log continues from vellomar.LOG.1");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 6), " after");
    ExpectStampsMatchOffsets(bytes);
}

// The older log is held (read-only, open in a viewer, or here a folder): rather than grow
// without end, the log says why in one line and stops; the move is tried again a minute
// later, not on every line.
TEST_F(LogCap, ALogThatCannotBeMovedAsideStopsWithOneLineAndTriesAgainAMinuteLater) {
    const std::string name = dir.File("x.LOG");
    std::filesystem::create_directories(name + ".1/inside");
    TLogFile log(name, false, clock);
    log.LevelMask = LogLevelAll;
    std::filesystem::resize_file(name, kLogMaxSize + 1);
    sim::TFaultyFileSystem faulty(files);
    FileSystem = &faulty;
    log.WriteLine(LogLevelEvent, "not written", true);
    log.WriteLine(LogLevelEvent, "nor this", true);
    std::vector<std::string> lines = SplitLines(ReadAt(name, kLogMaxSize + 1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 10), "05:09:042:");
    EXPECT_NE(lines[0].find(" Log stopped: Cannot create file \"" + name + ".1\"."),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(log.Failure.Empty());

    // Within the minute, lines are dropped without a try to move the file.
    std::filesystem::remove_all(name + ".1");
    faulty.FailReplace = true;
    clock.AdvanceSeconds(30);
    log.WriteLine(LogLevelEvent, "still dropped", true);
    EXPECT_EQ(faulty.Failures, 0);
    EXPECT_EQ(SplitLines(ReadAt(name, kLogMaxSize + 1)).size(), 1u);

    // A minute on, the move is tried once more, and when it goes through the log goes on.
    clock.AdvanceSeconds(31);
    log.WriteLine(LogLevelEvent, "refused", true);
    EXPECT_EQ(faulty.Failures, 1);
    log.WriteLine(LogLevelEvent, "dropped again", true);
    EXPECT_EQ(faulty.Failures, 1);
    faulty.FailReplace = false;
    clock.AdvanceSeconds(61);
    log.WriteLine(LogLevelEvent, "goes on", true);
    EXPECT_GT(std::filesystem::file_size(name + ".1"), static_cast<uintmax_t>(kLogMaxSize));
    lines = SplitLines(ReadFileBytes(name));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 8), " goes on");
}

// Offsets past 2 GiB and 4 GiB: the file keeps taking lines, and the stamp keeps its 32-bit
// arithmetic (the offset modulo 2^32).
TEST_F(LogCap, OffsetsPastTwoAndFourGiBAreReadWhole) {
    const std::string name = dir.File("big.LOG");
    TLogFile log(name, false, clock);
    log.LevelMask = LogLevelAll;
    log.MaxSize = 0;  // no cap
    for (uint64_t size : {(uint64_t{1} << 31) + 5, (uint64_t{1} << 32) + 7}) {
        std::filesystem::resize_file(name, size);
        log.WriteLine(LogLevelEvent, "far out", true);
        EXPECT_EQ(
            ReadAt(name, size),
            "05:09:042:" + std::to_string(TLogFile::StampNumber(7, static_cast<uint32_t>(size))) +
                " far out\r\n");
    }
}

}  // namespace log_cap

// A file system that counts how often a file is opened.
class TCountingFileSystem : public sim::TPosixFileSystem {
public:
    int Opens = 0;
    std::FILE* Open(const std::string& name, const char* mode) override {
        ++Opens;
        return TPosixFileSystem::Open(name, mode);
    }
};

TEST(LogFile, TheLinesOfABatchGoThroughOneOpeningAndAreTheSameBytes) {
    // Twelve lines, the log passing its cap on the way, written with and without a batch: the
    // same files, and a batch opens the file once per file it writes to.
    TempDir dirs[2];
    sim::TFakeClock clock(SampleTime());
    TCountingFileSystem files;
    FileSystem = &files;
    std::vector<std::string> logs, olds;
    std::vector<int> opens;
    for (bool batched : {false, true}) {
        const std::string name = dirs[batched].File("a.LOG");
        TLogFile log(name, false, clock);
        log.LevelMask = LogLevelAll;
        log.MaxSize = 300;
        files.Opens = 0;
        {
            TLogBatch batch(batched ? &log : nullptr);
            TLogBatch inner(batched ? &log : nullptr);  // batches nest
            for (int i = 0; i < 12; ++i)
                log.WriteLine(LogLevelEvent, "line " + std::to_string(i) + " of the event", true);
        }
        opens.push_back(files.Opens);
        logs.push_back(ReadFileBytes(name));
        olds.push_back(ReadFileBytes(name + ".1"));
        // Closed when the batch ended: a log deleted then is started again.
        std::filesystem::remove(name);
        log.WriteLine(LogLevelEvent, "after", true);
        EXPECT_NE(ReadFileBytes(name).find("------ Start ---"), std::string::npos);
    }
    FileSystem = nullptr;
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(olds[0], olds[1]);
    EXPECT_FALSE(olds[0].empty()) << "the cap was passed";
    EXPECT_EQ(opens[0] > 12, true);
    EXPECT_LE(opens[1], 6) << "one opening for each file, and the new file's own";
}

TEST(LogLimit, ALineStormOfOneKeyIsCountedAndToldWithTheNextLineWritten) {
    struct Case {
        const char* what;
        int64_t periodMs;  // of the lines about the busy key, for 2 s
        int64_t written;   // of its lines in those 2 s
    };
    const Case cases[] = {
        {"a line every 5 ms", 5, 2 * kLogLinesPerKeyPerSecond},
        {"a line every 100 ms", 100, 2 * kLogLinesPerKeyPerSecond},
        {"a line every 250 ms", 250, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLogLimit limit;
        int64_t written = 0, told = 0, lines = 0, leftOut = 0;
        for (int64_t now = 0; now < 2000; now += c.periodMs) {
            ++lines;
            if (limit.Admit(0x100, now, leftOut)) {
                ++written;
                told += leftOut;
            } else {
                EXPECT_EQ(leftOut, 0);
            }
            // Another window's occasional line is not held back by the busy one.
            if (now % 500 == 0) {
                EXPECT_TRUE(limit.Admit(0x200, now, leftOut));
                EXPECT_EQ(leftOut, 0);
            }
        }
        EXPECT_EQ(written, c.written);
        // The rest is told: by the first line written after the storm, or taken before a
        // line that is always written.
        const int64_t pending = limit.Take(0x100);
        EXPECT_EQ(told + pending, lines - written);
        EXPECT_EQ(limit.Take(0x100), 0);
        EXPECT_TRUE(limit.Admit(0x100, 5000, leftOut));
        EXPECT_EQ(leftOut, 0);
        EXPECT_EQ(limit.Untold(), 0);
    }
}

TEST(LogLimit, ItRemembersABoundedNumberOfKeys) {
    // Many windows with a line each, among them one busy window: every one-off line is
    // written, the busy window stays held to its rate, and the keys stay bounded.
    TLogLimit limit;
    int64_t leftOut = 0, busyWritten = 0, busyTold = 0;
    uint64_t key = 0x1000;
    for (int64_t now = 0; now < 2000; now += 5) {
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(limit.Admit(++key, now, leftOut));
        EXPECT_LE(limit.Keys(), kLogLimitKeys);
        if (limit.Admit(0x100, now, leftOut)) {
            ++busyWritten;
            busyTold += leftOut;
        }
    }
    EXPECT_EQ(busyWritten, 2 * kLogLinesPerKeyPerSecond);
    EXPECT_EQ(busyTold + limit.Take(0x100), 400 - busyWritten);
    EXPECT_EQ(limit.Untold(), 0);
}

TEST(LogLimit, ManyBusyKeysShareOneBudgetAndEveryLineIsWrittenOrCounted) {
    // Twenty tabs of two relays (a limit each), each retitled every 20 ms for 3 s: over all of
    // them no more than the store and kLogRepeatedLinesPerSecond lines a second, those that
    // tell a count among them, at most that once the store is spent, and no line unaccounted
    // for.
    TLogBudget budget;
    TLogLimit first(&budget), other(&budget);
    constexpr int kTabs = 20;
    std::map<int64_t, int64_t> linesBySecond;
    int64_t written = 0, told = 0, offered = 0, leftOut = 0;
    for (int64_t now = 0; now < 3000; now += 20)
        for (int tab = 0; tab < kTabs; ++tab) {
            TLogLimit& limit = tab % 2 ? first : other;
            ++offered;
            if (!limit.Admit(static_cast<uint64_t>(tab), now, leftOut))
                continue;
            ++written;
            told += leftOut;
            linesBySecond[now / 1000] += 1 + (leftOut > 0 ? 1 : 0);
        }
    int64_t lines = 0;
    for (const auto& [second, count] : linesBySecond)
        lines += count;
    EXPECT_LE(lines, kLogRepeatedLinesBurst + 3 * kLogRepeatedLinesPerSecond);
    EXPECT_LE(linesBySecond[2], kLogRepeatedLinesPerSecond + 1);
    EXPECT_GE(written, 3 * kLogLinesPerKeyPerSecond);
    int64_t pending = 0;
    for (int tab = 0; tab < kTabs; ++tab)
        pending += (tab % 2 ? first : other).Take(static_cast<uint64_t>(tab));
    EXPECT_EQ(written + told + pending, offered);
    EXPECT_EQ(first.Untold() + other.Untold(), 0);
    EXPECT_GT(budget.Refused(), 0);
}

TEST(NoteLimit, ANoteThatComesAgainAndAgainIsWrittenAFewTimesThenCountedEveryTenSeconds) {
    // A client refused every 50 ms for a minute, the timer asked when a count is due, beside
    // another kind's single note; then a quiet minute, and the next note is written again.
    TNoteLimit limit;
    constexpr int kRefused = 1, kSilent = 2;
    int64_t written = 0, counted = 0, offered = 0;
    std::vector<int64_t> countTimes;
    auto due = [&](int64_t now) {
        for (const TNoteLimit::TCount& c : limit.Due(now)) {
            EXPECT_EQ(c.Kind, kRefused);
            counted += c.Count;
            countTimes.push_back(now);
        }
    };
    for (int64_t now = 0; now < 60000; now += 50) {
        ++offered;
        written += limit.Admit(kRefused, now) ? 1 : 0;
        if (now == 30000) {
            EXPECT_TRUE(limit.Admit(kSilent, now)) << "another kind is not held back";
        }
        if (limit.NextDueMs() >= 0 && limit.NextDueMs() <= now)
            due(now);
    }
    ASSERT_GE(limit.NextDueMs(), 60000);
    due(limit.NextDueMs());
    EXPECT_EQ(limit.NextDueMs(), -1);
    EXPECT_EQ(written, kLogNotesOfAKind);
    EXPECT_EQ(written + counted, offered);
    ASSERT_FALSE(countTimes.empty());
    for (size_t i = 1; i < countTimes.size(); ++i)
        EXPECT_GE(countTimes[i] - countTimes[i - 1], kLogNoteCountMs);
    EXPECT_LE(countTimes.size(), 7u);

    const int64_t later = countTimes.back() + kLogNoteQuietMs;
    EXPECT_TRUE(limit.Admit(kRefused, later)) << "a quiet kind's next note is written";
}

}  // namespace
}  // namespace vellomar
