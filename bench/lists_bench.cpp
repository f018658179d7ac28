// Window description look-ups and the list file, each beside a floor that does only the
// unavoidable work on the same bytes: walking the entries for separators, or moving the file's
// bytes with plain file calls. The "per_entry" counters give the time per visited entry or
// record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lists/win_descr.h"
#include "sim/fake_clock.h"
#include "sim/mem_registry.h"
#include "sim/posix_file_system.h"
#include "support/file_system.h"
#include "support/log_file.h"
#include "support/paths.h"
#include "support/reg_proc.h"
#include "support/text_format.h"

namespace vellomar {
namespace {

// Titles of equal length, so that every visited entry costs a real comparison.
std::string TitleOf(int i) {
    return Format("Special offer %6.6d - limited time only", {i});
}

std::string URLOf(int i) {
    return Format("http://www.example-%6.6d.com/popup/window.html", {i});
}

// A Close It list as a user builds it: exact entries beside the four kinds of mask.
TWinDescrList MakeList(int count) {
    TWinDescrList list;
    for (int i = 0; i < count; ++i) {
        std::string title = TitleOf(i);
        std::string url = URLOf(i);
        switch (i % 4) {
            case 1:
                title = Format("*%s*", {title.substr(8, 12)});
                break;
            case 2:
                title = Format("%s*", {title.substr(0, 20)});
                url = std::string(1, '*');
                break;
            case 3:
                title = Format("*%s", {title.substr(14)});
                url = Format("%s*", {url.substr(0, 30)});
                break;
        }
        list.AddDescr("", title, url, "", 1, 0, 1700000000 + i);
    }
    return list;
}

// A window that matches none of them: every look-up visits every entry.
const std::string kTitle = "Special offer 999999 - limited time only";
const std::string kURL = "http://www.example-999999.com/popup/window.html";

void PerEntry(benchmark::State& state, int64_t entries) {
    state.counters["per_entry"] =
        benchmark::Counter(static_cast<double>(entries) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What any look-up must at least do: walk each entry's bytes to the end of its URL field,
// finding the first three separators.
void BM_LookupFloor(benchmark::State& state) {
    TWinDescrList list = MakeList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        size_t reached = 0;
        for (int i = 0; i < list.Count(); ++i) {
            const std::string& text = list.Strings(i);
            const char* p = text.data();
            const char* end = p + text.size();
            for (int n = 0; n < 3 && p < end; ++n) {
                const void* hit = std::memchr(p, kFieldSeparator, end - p);
                p = hit ? static_cast<const char*>(hit) + 1 : end;
            }
            reached += p - text.data();
        }
        benchmark::DoNotOptimize(reached);
    }
    PerEntry(state, state.range(0));
}
BENCHMARK(BM_LookupFloor)->Arg(1000)->Arg(10000);

void BM_FindExact(benchmark::State& state) {
    TWinDescrList list = MakeList(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(list.FindExact(kTitle, kURL));
    PerEntry(state, state.range(0));
}
BENCHMARK(BM_FindExact)->Arg(1000)->Arg(10000);

void BM_FindMatch(benchmark::State& state) {
    TWinDescrList list = MakeList(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(list.FindMatch(kTitle, kURL));
    PerEntry(state, state.range(0));
}
BENCHMARK(BM_FindMatch)->Arg(1000)->Arg(10000);

// The program's singletons over a temporary folder, for the file benchmarks.
class TFileSetup {
public:
    TFileSetup()
        : folder_(MakeFolder()), shared_(registry_), log_(File("bench.LOG"), false, clock_) {
        ProgramPath = File("vellomar.exe");
        AppLog = &log_;
        SharedRegistry = &shared_;
        FileSystem = &files_;
        log_.LevelMask = LogLevelAll;
    }
    ~TFileSetup() {
        FileSystem = nullptr;
        AppLog = nullptr;
        SharedRegistry = nullptr;
        ProgramPath.clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }

private:
    static std::filesystem::path MakeFolder() {
        std::random_device rd;
        auto path =
            std::filesystem::temp_directory_path() / ("vellomar-bench-" + std::to_string(rd()));
        std::filesystem::create_directory(path);
        return path;
    }

    std::filesystem::path folder_;
    sim::TFakeClock clock_;
    sim::TMemRegistry registry_;
    TSharedRegistry shared_;
    sim::TPosixFileSystem files_;
    TLogFile log_;
};

constexpr int kFileRecords = 100000;

// The bytes SaveRecords writes, built here with nothing but appends.
std::string FileImage(const TWinDescrList& list) {
    std::string out(8, '\0');
    out[0] = 1;
    uint32_t n = static_cast<uint32_t>(list.Count());
    std::memcpy(&out[4], &n, 4);
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& text = list.Strings(i);
        uint16_t size = static_cast<uint16_t>(text.size());
        out.append(reinterpret_cast<const char*>(&size), 2);
        out.append(text);
    }
    return out;
}

void BM_SaveFloor(benchmark::State& state) {
    TFileSetup setup;
    std::string image = FileImage(MakeList(kFileRecords));
    std::string path = setup.File("floor.pps");
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size())
            throw std::runtime_error("floor write failed");
        std::fclose(f);
    }
    PerEntry(state, kFileRecords);
    state.SetBytesProcessed(static_cast<int64_t>(image.size()) * state.iterations());
}
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond);

// The same bytes written to a temporary file that then replaces the list file: what keeping
// the old file whole until the new one is complete costs by itself.
void BM_SaveFloorReplace(benchmark::State& state) {
    TFileSetup setup;
    std::string image = FileImage(MakeList(kFileRecords));
    std::string path = setup.File("floor.pps");
    std::string temp = path + ".tmp";
    for (auto _ : state) {
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size())
            throw std::runtime_error("floor write failed");
        std::fclose(f);
        std::filesystem::rename(temp, path);
    }
    PerEntry(state, kFileRecords);
    state.SetBytesProcessed(static_cast<int64_t>(image.size()) * state.iterations());
}
BENCHMARK(BM_SaveFloorReplace)->Unit(benchmark::kMillisecond);

// The same once more, handed to the disk before the rename and the rename handed to the disk
// after it: what a save that survives a power cut costs at the least.
void BM_SaveFloorDurable(benchmark::State& state) {
    TFileSetup setup;
    std::string image = FileImage(MakeList(kFileRecords));
    std::string path = setup.File("floor.pps");
    std::string temp = path + ".tmp";
    sim::TPosixFileSystem files;
    for (auto _ : state) {
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size())
            throw std::runtime_error("floor write failed");
        files.Sync(f, temp);
        std::fclose(f);
        files.Replace(temp, path);
    }
    PerEntry(state, kFileRecords);
    state.SetBytesProcessed(static_cast<int64_t>(image.size()) * state.iterations());
}
BENCHMARK(BM_SaveFloorDurable)->Unit(benchmark::kMillisecond);

void BM_SaveRecords(benchmark::State& state) {
    TFileSetup setup;
    TWinDescrList list = MakeList(kFileRecords);
    for (auto _ : state) {
        list.Modified = true;
        list.SaveRecords("closeit.pps");
    }
    PerEntry(state, kFileRecords);
    state.SetBytesProcessed(static_cast<int64_t>(FileImage(list).size()) * state.iterations());
}
BENCHMARK(BM_SaveRecords)->Unit(benchmark::kMillisecond);

void BM_LoadFloor(benchmark::State& state) {
    TFileSetup setup;
    TWinDescrList list = MakeList(kFileRecords);
    list.SaveRecords("closeit.pps");
    std::string path = setup.File("closeit.pps");
    size_t size = std::filesystem::file_size(path);
    std::string buffer(size, '\0');
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(buffer.data(), 1, size, f) != size)
            throw std::runtime_error("floor read failed");
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
    PerEntry(state, kFileRecords);
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}
BENCHMARK(BM_LoadFloor)->Unit(benchmark::kMillisecond);

// Reading the bytes and making one string per record, as any list of separate record texts
// must: the cost of the representation rather than of the file code.
void BM_LoadFloorStrings(benchmark::State& state) {
    TFileSetup setup;
    TWinDescrList list = MakeList(kFileRecords);
    list.SaveRecords("closeit.pps");
    std::string path = setup.File("closeit.pps");
    size_t size = std::filesystem::file_size(path);
    std::string buffer(size, '\0');
    std::vector<std::string> records;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(buffer.data(), 1, size, f) != size)
            throw std::runtime_error("floor read failed");
        std::fclose(f);
        for (size_t at = 8; at + 2 <= size;) {
            size_t length = static_cast<unsigned char>(buffer[at]) |
                            static_cast<size_t>(static_cast<unsigned char>(buffer[at + 1])) << 8;
            records.emplace_back(buffer.data() + at + 2, length);
            at += 2 + length;
        }
        benchmark::DoNotOptimize(records.data());
        state.PauseTiming();
        records = {};
        state.ResumeTiming();
    }
    PerEntry(state, kFileRecords);
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}
BENCHMARK(BM_LoadFloorStrings)->Unit(benchmark::kMillisecond);

void BM_LoadRecords(benchmark::State& state) {
    TFileSetup setup;
    {
        TWinDescrList list = MakeList(kFileRecords);
        list.SaveRecords("closeit.pps");
    }
    size_t size = std::filesystem::file_size(setup.File("closeit.pps"));
    for (auto _ : state) {
        TWinDescrList list;
        list.LoadRecords("closeit.pps");
        benchmark::DoNotOptimize(list.Count());
        state.PauseTiming();  // freeing the records is not part of loading them
        list = TWinDescrList();
        state.ResumeTiming();
    }
    PerEntry(state, kFileRecords);
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellomar
