// The list file and log code of the program, driven from the end-to-end tests of crash-safe
// saving. Every command works in FOLDER, which stands for the program's folder; the list is
// FOLDER\closeit.pps and the log FOLDER\listsaver.LOG.
//
//   listsaver save FOLDER a|b [--full BYTES] [--fail-sync]
//       one save of list a or b; --full: the disk is full after BYTES more bytes
//   listsaver loop FOLDER
//       saves a, b, a, b, ... until killed; FOLDER\loop.ready appears after the first save
//   listsaver killtest FOLDER KILLS [SEED]
//       KILLS times: starts the loop, lets it run for a random moment, ends it with
//       TerminateProcess, then loads the list and compares it with a and b
//   listsaver load FOLDER
//       loads the list (recovering a file left aside, as the program does)
//   listsaver lock FOLDER [NAME]
//       holds FOLDER\closeit.pps (or FOLDER\NAME) open without sharing until FOLDER\unlock
//       appears; FOLDER\lock.ready appears once it is held
//   listsaver race FOLDER a|b SAVES
//       saves list a or b SAVES times, as a second copy of the program saving at the same
//       moments as another; writes FOLDER\race-a.out (or race-b.out): saved N errors E
//   listsaver log FILE TEXT
//       appends TEXT as a stamped line to the existing log FILE, with no size cap
//   listsaver codepage FOLDER
//       with the system's ANSI code page installed as the program installs it, saves a list of
//       a Western and a Cyrillic title to FOLDER\closeit.pps; writes: acp N (the code page).
//       Built twice: listsaver-utf8.exe asks in its manifest for UTF-8 as its ANSI code page.
//
// Each command writes its findings to FOLDER\listsaver.out (log: FILE.out), one per line:
//   saved N | error TEXT | loaded N a|b|other
//   kills N complete C old O new W other X midsave M   (M: kills that left a temporary file)
// and ends with 0, or 2 after an error.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lists/win_descr.h"
#include "sim/fake_clock.h"
#include "sim/faulty_file_system.h"
#include "sim/mem_registry.h"
#include "support/log_file.h"
#include "support/paths.h"
#include "support/reg_proc.h"
#include "support/text_format.h"
#include "support/version_stamp.h"
#include "support/code_page.h"
#include "win32/code_page_win32.h"
#include "win32/file_system_win32.h"

namespace vellomar::win32 {
namespace {

constexpr char kList[] = "closeit.pps";

// Two lists that differ in length and in every record, big enough that a save takes a while.
TWinDescrList MakeList(char variant) {
    TWinDescrList list;
    const int count = variant == 'a' ? 3000 : 3500;
    for (int i = 0; i < count; ++i)
        list.AddDescr("", Format("%s title %d", {std::string(1, variant), i}),
                      Format("http://%s.example/page/%d", {std::string(1, variant), i}), "", i & 1,
                      0, 1700000000 + i);
    list.Modified = true;
    return list;
}

std::vector<std::string> Entries(const TWinDescrList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Strings(i));
    return out;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class TOut {
public:
    explicit TOut(const std::string& path) : out_(path, std::ios::binary | std::ios::app) {}
    void Line(const std::string& text) { out_ << text << "\r\n" << std::flush; }

private:
    std::ofstream out_;
};

// The program's singletons over FOLDER.
struct TWorld {
    explicit TWorld(const std::string& folder)
        : log(folder + "\\listsaver.LOG", true, clock), shared(registry) {
        ProgramPath = folder + "\\listsaver.exe";
        AppVersion.ProductName = "Vellomar";
        log.LevelMask = LogLevelAll;
        AppLog = &log;
        SharedRegistry = &shared;
        FileSystem = &files;
    }
    sim::TFakeClock clock;
    TLogFile log;
    sim::TMemRegistry registry;
    TSharedRegistry shared;
    TWin32FileSystem files;
};

int Save(const std::string& folder, char variant, int argc, char** argv) {
    TWorld world(folder);
    TOut out(folder + "\\listsaver.out");
    sim::TFaultyFileSystem faulty(world.files);
    for (int i = 4; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--full" && i + 1 < argc)
            faulty.BytesUntilFull = std::stoll(argv[++i]);
        else if (arg == "--fail-sync")
            faulty.FailSync = true;
    }
    FileSystem = &faulty;
    TWinDescrList list = MakeList(variant);
    try {
        list.SaveRecords(kList);
    } catch (const std::exception& e) {
        out.Line(std::string("error ") + e.what());
        return 2;
    }
    out.Line(Format("saved %d", {list.Count()}));
    return 0;
}

int Loop(const std::string& folder) {
    TWorld world(folder);
    // The log would only grow with every save; the loop runs quiet.
    world.log.LevelMask = 0;
    TWinDescrList lists[2] = {MakeList('a'), MakeList('b')};
    for (unsigned i = 0;; ++i) {
        TWinDescrList& list = lists[i % 2];
        list.Modified = true;
        list.SaveRecords(kList);
        if (i == 0)
            TOut(folder + "\\loop.ready").Line("ready");
    }
}

// Which of the two lists the file holds: 'a', 'b', or '?' when it holds neither whole.
char LoadAndCompare(const std::string& folder, int32_t& count) {
    (void)folder;
    TWinDescrList loaded;
    loaded.LoadRecords(kList);
    count = loaded.Count();
    auto entries = Entries(loaded);
    if (entries == Entries(MakeList('a')))
        return 'a';
    if (entries == Entries(MakeList('b')))
        return 'b';
    return '?';
}

int Load(const std::string& folder) {
    TWorld world(folder);
    TOut out(folder + "\\listsaver.out");
    try {
        int32_t count = 0;
        char which = LoadAndCompare(folder, count);
        out.Line(Format("loaded %d %s",
                        {count, which == '?' ? std::string("other") : std::string(1, which)}));
    } catch (const std::exception& e) {
        out.Line(std::string("error ") + e.what());
        return 2;
    }
    return 0;
}

int KillTest(const std::string& folder, int kills, uint32_t seed) {
    TWorld world(folder);
    TOut out(folder + "\\listsaver.out");
    out.Line(Format("seed %d", {static_cast<int32_t>(seed)}));
    std::mt19937 random(seed);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string ready = folder + "\\loop.ready";
    int complete = 0, olds = 0, news = 0, others = 0, torn = 0;
    char last = 0;
    for (int k = 0; k < kills; ++k) {
        DeleteFileA(ready.c_str());
        std::string command = Format("\"%s\" loop \"%s\"", {std::string(self), folder});
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // Wine now and then refuses a start while the process killed just before is still
        // going away: a few tries before the test gives up.
        bool started = false;
        DWORD error = 0;
        for (int attempt = 0; attempt < 10 && !started; ++attempt) {
            started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &si, &pi) != 0;
            if (!started) {
                error = GetLastError();
                Sleep(200);
            }
        }
        if (!started) {
            out.Line(Format("error cannot start the save loop (error %d, kill %d)",
                            {static_cast<int32_t>(error), k}));
            return 2;
        }
        // Once the loop saves, any moment of a save is as likely as any other.
        for (int wait = 0; wait < 6000 && !Exists(ready); ++wait) {
            if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0)
                break;
        }
        Sleep(std::uniform_int_distribution<DWORD>(0, 40)(random));
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);

        // A temporary file left behind: the kill came in the middle of a save. The loop's own,
        // named for its process; removed, as it is of no further use.
        const std::string temp = Format(
            "%s\\%s.%u.tmp", {folder, std::string(kList), static_cast<uint32_t>(pi.dwProcessId)});
        if (Exists(temp)) {
            ++torn;
            DeleteFileA(temp.c_str());
        }
        int32_t count = 0;
        char which = '?';
        try {
            which = LoadAndCompare(folder, count);
        } catch (const std::exception& e) {
            out.Line(Format("kill %d: %s", {k + 1, std::string(e.what())}));
        }
        if (which == '?') {
            ++others;
            out.Line(Format("kill %d: the list holds %d records, neither list", {k + 1, count}));
        } else {
            ++complete;
            // The file before this kill held `last`; now the same one or the next save's.
            if (which == last)
                ++olds;
            else
                ++news;
            last = which;
        }
    }
    out.Line(Format("kills %d complete %d old %d new %d other %d midsave %d",
                    {kills, complete, olds, news, others, torn}));
    return others == 0 ? 0 : 2;
}

int Race(const std::string& folder, char variant, int saves) {
    TWorld world(folder);
    world.log.LevelMask = 0;
    TOut out(folder + "\\race-" + std::string(1, variant) + ".out");
    TWinDescrList list = MakeList(variant);
    int errors = 0;
    for (int i = 0; i < saves; ++i) {
        list.Modified = true;
        try {
            list.SaveRecords(kList);
        } catch (const std::exception& e) {
            if (errors++ == 0)
                out.Line(std::string("error ") + e.what());
        }
    }
    out.Line(Format("saved %d errors %d", {saves - errors, errors}));
    return errors == 0 ? 0 : 2;
}

int Lock(const std::string& folder, const char* name) {
    const std::string path = folder + "\\" + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    TOut(folder + "\\lock.ready").Line("held");
    const std::string unlock = folder + "\\unlock";
    for (int wait = 0; wait < 12000 && !Exists(unlock); ++wait)
        Sleep(10);
    CloseHandle(file);
    return 0;
}

int AppendLogLine(const std::string& file, const std::string& text) {
    sim::TFakeClock clock;
    TWin32FileSystem files;
    FileSystem = &files;
    TOut out(file + ".out");
    try {
        TLogFile log(file, true, clock);
        log.MaxSize = 0;
        log.LevelMask = LogLevelAll;
        log.WriteLine(LogLevelEvent, text, true);
        if (!log.Failure.Empty())
            throw std::runtime_error(log.Failure.English());
    } catch (const std::exception& e) {
        out.Line(std::string("error ") + e.what());
        return 2;
    }
    out.Line("written");
    return 0;
}

int CodePage(const std::string& folder) {
    TWorld world(folder);
    TOut out(folder + "\\listsaver.out");
    TWin32AnsiCodePage ansi;
    AnsiCodePage = &ansi;
    TWinDescrList list;
    list.AddDescr("", "Caf\u00e9 du jour", "http://caf\u00e9.example/", "", 0, 0, 1700000000);
    list.AddDescr("", "\u041d\u043e\u0432\u043e\u0441\u0442\u0438", "", "", 0, 0, 1700000000);
    try {
        list.SaveRecords(kList);
    } catch (const std::exception& e) {
        AnsiCodePage = nullptr;
        out.Line(std::string("error ") + e.what());
        return 2;
    }
    AnsiCodePage = nullptr;
    out.Line(Format("acp %u", {static_cast<uint32_t>(GetACP())}));
    return 0;
}

int Main(int argc, char** argv) {
    if (argc < 3)
        return 1;
    const std::string command = argv[1];
    const std::string folder = argv[2];
    if (command == "save" && argc >= 4)
        return Save(folder, argv[3][0], argc, argv);
    if (command == "loop")
        return Loop(folder);
    if (command == "killtest" && argc >= 4)
        return KillTest(folder, std::stoi(argv[3]),
                        argc >= 5 ? static_cast<uint32_t>(std::stoul(argv[4]))
                                  : static_cast<uint32_t>(GetTickCount()));
    if (command == "load")
        return Load(folder);
    if (command == "lock")
        return Lock(folder, argc >= 4 ? argv[3] : kList);
    if (command == "race" && argc >= 5)
        return Race(folder, argv[3][0], std::stoi(argv[4]));
    if (command == "log" && argc >= 4)
        return AppendLogLine(folder, argv[3]);
    if (command == "codepage")
        return CodePage(folder);
    return 1;
}

}  // namespace
}  // namespace vellomar::win32

int main(int argc, char** argv) {
    try {
        return vellomar::win32::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "listsaver: %s\n", e.what());
        return 3;
    }
}
