// One scan of the browser registry in its steady state: a desktop of top-level windows of
// which some are tracked browser windows, nothing changing. Reports the time per scan and per
// walked window, the desktop calls per scan (split by operation) and the allocations per scan.
#include <benchmark/benchmark.h>

#include <string>

#include "alloc_counter.h"
#include "browser/browser_text.h"
#include "browser/browsers.h"
#include "browser/process_list.h"
#include "sim/fake_clock.h"
#include "sim/sim_desktop.h"

namespace vellomar {
namespace {

constexpr int kProcesses = 80;
constexpr uint32_t kFirstPid = 1000;
constexpr uint32_t kExplorerPid = kFirstPid + kProcesses;
constexpr uint32_t kNetscapePid = kExplorerPid + 4;

// topLevel windows, browsers of them Explorer and Netscape frames spread evenly through the
// Z-order; the rest belong to other programs, whose processes stand before the browsers' in
// the snapshot so that their look-ups are not the cheapest.
struct Desktop {
    sim::TSimDesktop desktop;
    sim::TFakeClock clock;
    TProcessList processes{desktop};
    TBrowsers browsers{desktop, processes, clock};
    int closed = 0;

    Desktop(int topLevel, int browserCount) {
        for (int i = 0; i < kProcesses; ++i)
            desktop.AddProcess(kFirstPid + static_cast<uint32_t>(i),
                               "C:\\WINDOWS\\system32\\program" + std::to_string(i) + ".exe");
        desktop.AddProcess(kExplorerPid, "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE");
        desktop.AddProcess(kNetscapePid, "C:\\Program Files\\Netscape\\NETSCAPE.EXE");
        processes.Refresh();

        int every = topLevel / browserCount;
        int added = 0;
        for (int i = 0; i < topLevel; ++i) {
            if (i % every == 0 && added < browserCount) {
                bool explorer = added++ % 2 == 0;
                HWnd frame = desktop.AddTopLevel(explorer ? kExplorerPid : kNetscapePid,
                                                 explorer ? "IEFrame" : "AfxFrameOrView42",
                                                 "Page - Browser", {0, 0, 800, 600});
                HWnd w = frame;
                for (const char* cls : {"WorkerW", "ReBarWindow32", "ComboBoxEx32", "ComboBox"})
                    w = desktop.AddChild(w, cls);
                desktop.AddChild(w, "Edit", "http://www.example.com/");
            } else {
                uint32_t pid = kFirstPid + static_cast<uint32_t>(i % kProcesses);
                desktop.AddTopLevel(pid, "WindowsForms10.Window.8.app.0.2bf8098_r6_ad1",
                                    "Some other program");
            }
        }
        desktop.SetForeground(desktop.FindChild(0, 0, nullptr));
        browsers.OnBrowserClosed = [this](int32_t) { ++closed; };
    }
};

void BM_ScanSteadyState(benchmark::State& state) {
    const int topLevel = static_cast<int>(state.range(0));
    const int browserCount = static_cast<int>(state.range(1));
    Desktop d(topLevel, browserCount);
    // The first scan adds the records; the second one warms every reused buffer.
    d.browsers.ScanBrowserWindows(0);
    d.browsers.ScanBrowserWindows(1);
    if (d.browsers.Count() != browserCount) {
        state.SkipWithError("the desktop does not hold the expected browser windows");
        return;
    }

    d.desktop.ResetCalls();
    uint64_t allocationsBefore = bench::AllocationCount();
    int32_t tick = 2;
    for (auto _ : state) {
        d.browsers.ScanBrowserWindows(tick++);
        benchmark::ClobberMemory();
    }
    uint64_t allocations = bench::AllocationCount() - allocationsBefore;
    if (d.closed != 0 || d.browsers.Count() != browserCount)
        state.SkipWithError("the registry changed during a steady state");

    const double scans = static_cast<double>(state.iterations());
    const sim::TDesktopCalls& calls = d.desktop.Calls();
    state.counters["desktop_calls"] = static_cast<double>(calls.Total()) / scans;
    state.counters["find_child"] = static_cast<double>(calls.FindChild) / scans;
    state.counters["process_of"] = static_cast<double>(calls.ProcessIdOf) / scans;
    state.counters["class_name"] = static_cast<double>(calls.ClassName) / scans;
    state.counters["other_calls"] =
        static_cast<double>(calls.Total() - calls.FindChild - calls.ProcessIdOf - calls.ClassName) /
        scans;
    state.counters["snapshots"] = static_cast<double>(calls.TakeProcessSnapshot) / scans;
    state.counters["allocs"] = static_cast<double>(allocations) / scans;
    state.counters["per_window"] = benchmark::Counter(
        scans * topLevel, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanSteadyState)
    ->ArgNames({"windows", "browsers"})
    ->Args({1000, 50})
    ->Args({1024, 1024})
    ->Unit(benchmark::kMicrosecond);

// What the monitor tick reads of each tracked window when nothing changes: the title (cut and
// trimmed) and, on a change, the address, into the record's own strings.
void BM_ReadTitleAndURL(benchmark::State& state) {
    Desktop d(1000, 50);
    d.browsers.ScanBrowserWindows(0);
    const std::string caption =
        "A rather long page title of a news site - Microsoft Internet Explorer";
    for (int32_t i = 0; i < d.browsers.Count(); ++i)
        d.desktop.SetText(d.browsers.Items(i).Wnd, caption);
    std::string scratch;
    auto readAll = [&] {
        for (int32_t i = 0; i < d.browsers.Count(); ++i) {
            TBrowserData& data = d.browsers.Items(i);
            ReadTitleInto(d.desktop, data.Wnd, data.Title, scratch);
            ReadURLInto(d.desktop, data.EditWnd, data.URL, scratch);
        }
    };
    readAll();  // the records' strings get their room
    uint64_t allocationsBefore = bench::AllocationCount();
    for (auto _ : state) {
        readAll();
        benchmark::ClobberMemory();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["allocs"] =
        static_cast<double>(bench::AllocationCount() - allocationsBefore) / rounds;
    state.counters["per_window"] = benchmark::Counter(
        rounds * d.browsers.Count(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadTitleAndURL)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vellomar
