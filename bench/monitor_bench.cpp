// The monitor tick in its steady state: 1,000 top-level windows, 50 of them tracked browser
// windows, nothing changing, Close It and Allow It lists of 1,000 entries each. The browser
// windows are Internet Explorer's, or those of today's browsers: then compare
// BM_TickTodaysBrowsers, whose desktop also holds 600 windows of the Chromium browsers that are
// not browser windows (menus, bubbles, hidden, picture-in-picture, developer tools), with
// BM_TickTodaysBrowsersOnly, where other programs' windows stand in their place; and
// BM_TickNonLatinTitles, the same with titles of 50 to 200 characters in Cyrillic, Greek,
// Chinese, Arabic, Devanagari and emoji, against BM_TickLongAsciiTitles, ASCII titles of the
// same lengths (BM_TickNonLatinTitlesAndLists has the lists in those scripts too).
// BM_TitlesFromUtf16 is what the Windows desktop adds for such titles: the conversion of each one
// from Windows' UTF-16.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "bench_program.h"
#include "browser/browser_text.h"
#include "support/paths.h"
#include "support/utf8.h"

namespace vellomar {
namespace {

constexpr int kTopLevel = 1000;
constexpr int kBrowsers = 50;
constexpr int kListEntries = 1000;
constexpr int kChromiumHelpers = 600;

enum class TBrowsersOnDesktop {
    Explorer,       // Internet Explorer windows
    Todays,         // Chrome, Edge and Firefox windows, and the Chromium browsers' other windows
    TodaysOnly,     // the same browser windows, other programs' windows in place of the others
    NonLatin,       // as TodaysOnly, with titles of 50 to 200 characters in other scripts
    LongAscii,      // as NonLatin, with ASCII titles of the same lengths in characters
    NonLatinLists,  // as NonLatin, and the lists in other scripts too
};

size_t TitleLength(int i) {
    return 50 + static_cast<size_t>(i * 37) % 151;
}

std::string LongAsciiTitle(int i) {
    std::string text;
    while (text.size() < TitleLength(i))
        text += "Breaking news of the day ";
    text.resize(TitleLength(i));
    return text + std::to_string(i);
}

// A title of 50 to 200 characters (the length varies with i) in the scripts of the world.
std::string NonLatinTitle(int i) {
    static const char* const kWords[] = {"Новости дня ", "Ειδήσεις ", "新闻网站首页",
                                         "أخبار اليوم ", "समाचार ",   "\U0001F4EC ",
                                         "Ελλάδα ",      "Россия "};
    const size_t length = TitleLength(i);
    std::u32string text;
    for (size_t w = static_cast<size_t>(i); text.size() < length; ++w) {
        const std::string_view word = kWords[w % std::size(kWords)];
        // Counted in characters: decode the word's UTF-8 by its lead bytes.
        for (size_t b = 0; b < word.size() && text.size() < length;) {
            const auto c = static_cast<unsigned char>(word[b]);
            const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(word[b + k]) & 0x3F);
            text.push_back(cp);
            b += n;
        }
    }
    std::u16string wide;
    for (char32_t c : text) {
        if (c < 0x10000) {
            wide.push_back(static_cast<char16_t>(c));
        } else {
            wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return Utf8FromUtf16(wide) + std::to_string(i);
}

constexpr uint32_t kExplorerPid = 100;
constexpr uint32_t kShellPid = 200;
constexpr uint32_t kChromePid = 300;
constexpr uint32_t kEdgePid = 400;
constexpr uint32_t kFirefoxPid = 500;

// One of the Chromium browsers' windows that are not browser windows, in turn.
void AddChromiumHelper(sim::TSimDesktop& desktop, int i, HWnd owner) {
    sim::TWindowSpec spec;
    spec.ProcessId = i % 2 == 0 ? kChromePid : kEdgePid;
    spec.Class = "Chrome_WidgetWin_" + std::to_string(i % 3);
    spec.Text = i % 2 == 0 ? "Menu - Google Chrome" : "Menu - Personal - Microsoft\u200b Edge";
    switch (i % 6) {
        case 0:  // the hidden zero-size window
            spec.Visible = false;
            spec.Rect = {0, 0, 0, 0};
            break;
        case 1:  // a menu
            spec.Owner = owner;
            spec.Style = kWsPopup;
            break;
        case 2:  // a bubble
            spec.Owner = owner;
            spec.Style = kWsPopup;
            spec.ExStyle = kWsExToolWindow;
            break;
        case 3:  // a tool window of its own
            spec.Style = kWsPopup;
            spec.ExStyle = kWsExToolWindow;
            break;
        case 4:  // developer tools: everything of a browser window but the suffix
            spec.Text = "DevTools - example.com/page" + std::to_string(i);
            break;
        default:  // picture-in-picture
            spec.Text = "Picture in picture";
            spec.ExStyle = kWsExTopmost;
            break;
    }
    desktop.AddWindow(spec);
}

// The desktop and a started program, ticked until every window is judged and settled.
struct SteadyState : TBenchProgram {
    std::vector<HWnd> browsers;

    explicit SteadyState(TBrowsersOnDesktop kind = TBrowsersOnDesktop::Explorer)
        : TBenchProgram("vellomar-bench-monitor") {
        desktop.AddProcess(kExplorerPid, "IEXPLORE.EXE");
        desktop.AddProcess(kShellPid, "explorer.exe");
        desktop.AddProcess(kChromePid, "chrome.exe");
        desktop.AddProcess(kEdgePid, "msedge.exe");
        desktop.AddProcess(kFirefoxPid, "firefox.exe");
        desktop.SetScreenWidth(1024);
        const bool todays = kind != TBrowsersOnDesktop::Explorer;
        // The browsers' other windows are owned by a window that is not tracked: its own
        // title bar is all a menu's owner needs here.
        HWnd owner = desktop.AddTopLevel(kShellPid, "Shell_TrayWnd", "owner");
        int others = kTopLevel - kBrowsers - 1;
        if (kind == TBrowsersOnDesktop::Todays) {
            for (int i = 0; i < kChromiumHelpers; ++i)
                AddChromiumHelper(desktop, i, owner);
            others -= kChromiumHelpers;
        }
        for (int i = 0; i < others; ++i)
            desktop.AddTopLevel(kShellPid, "Shell_TrayWnd" + std::to_string(i % 7), "other");
        Start();
        const bool nonLatin = kind == TBrowsersOnDesktop::NonLatinLists;
        for (int i = 0; i < kListEntries; ++i) {
            std::string n = std::to_string(i);
            program->FormCloseIt.List().AddDescr(
                "", (nonLatin ? "Закрытая страница " : "Closed page ") + n,
                "http://ads" + n + ".example/*", "", 0, 0, 0);
            program->FormAllowIt.List().AddDescr("",
                                                 (nonLatin ? "允许的页面 " : "Allowed page ") + n,
                                                 "http://ok" + n + ".example/", "", 0, 0, 0);
        }
        program->FormCloseIt.List().Modified = false;
        program->FormAllowIt.List().Modified = false;
        program->Tick();  // the first tick; browsers opened after it are judged
        for (int i = 0; todays && i < kBrowsers; ++i) {
            std::string n = kind == TBrowsersOnDesktop::LongAscii ? LongAsciiTitle(i)
                            : kind == TBrowsersOnDesktop::NonLatin || nonLatin
                                ? NonLatinTitle(i)
                                : "Page " + std::to_string(i);
            switch (i % 3) {
                case 0:
                    browsers.push_back(desktop.AddTopLevel(kChromePid, "Chrome_WidgetWin_1",
                                                           n + " - Google Chrome"));
                    break;
                case 1:
                    browsers.push_back(desktop.AddTopLevel(
                        kEdgePid, "Chrome_WidgetWin_1", n + " - Personal - Microsoft\u200b Edge"));
                    break;
                default:
                    browsers.push_back(desktop.AddTopLevel(kFirefoxPid, "MozillaWindowClass",
                                                           n + " \u2014 Mozilla Firefox"));
                    break;
            }
        }
        for (int i = 0; !todays && i < kBrowsers; ++i) {
            std::string n = std::to_string(i);
            HWnd frame = desktop.AddTopLevel(kExplorerPid, "IEFrame",
                                             "Page " + n + " - Microsoft Internet Explorer");
            HWnd w = desktop.AddChild(frame, "WorkerW");
            w = desktop.AddChild(w, "ReBarWindow32");
            w = desktop.AddChild(w, "ComboBoxEx32");
            w = desktop.AddChild(w, "ComboBox");
            desktop.AddChild(w, "Edit", "http://site" + n + ".example/index.html");
            browsers.push_back(frame);
        }
        for (int i = 0; i < 40; ++i) {
            clock.AdvanceSeconds(0.1);
            program->Tick();
        }
        if (program->BrowserRegistry.Count() != kBrowsers)
            std::abort();
    }
};

void Report(benchmark::State& state, sim::TSimDesktop& desktop, uint64_t allocations) {
    double iterations = static_cast<double>(state.iterations());
    state.counters["desktop_calls"] = static_cast<double>(desktop.Calls().Total()) / iterations;
    state.counters["allocs"] = static_cast<double>(allocations) / iterations;
    state.counters["per_window"] = benchmark::Counter(
        iterations * kBrowsers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Tick(benchmark::State& state) {
    SteadyState s;
    s.desktop.ResetCalls();
    uint64_t before = bench::AllocationCount();
    for (auto _ : state)
        s.program->Tick();
    Report(state, s.desktop, bench::AllocationCount() - before);
}
BENCHMARK(BM_Tick);

void TickOn(benchmark::State& state, TBrowsersOnDesktop kind) {
    SteadyState s(kind);
    s.desktop.ResetCalls();
    uint64_t before = bench::AllocationCount();
    for (auto _ : state)
        s.program->Tick();
    Report(state, s.desktop, bench::AllocationCount() - before);
}

void BM_TickTodaysBrowsers(benchmark::State& state) {
    TickOn(state, TBrowsersOnDesktop::Todays);
}
BENCHMARK(BM_TickTodaysBrowsers);

void BM_TickTodaysBrowsersOnly(benchmark::State& state) {
    TickOn(state, TBrowsersOnDesktop::TodaysOnly);
}
BENCHMARK(BM_TickTodaysBrowsersOnly);

void BM_TickNonLatinTitles(benchmark::State& state) {
    TickOn(state, TBrowsersOnDesktop::NonLatin);
}
BENCHMARK(BM_TickNonLatinTitles);

void BM_TickLongAsciiTitles(benchmark::State& state) {
    TickOn(state, TBrowsersOnDesktop::LongAscii);
}
BENCHMARK(BM_TickLongAsciiTitles);

void BM_TickNonLatinTitlesAndLists(benchmark::State& state) {
    TickOn(state, TBrowsersOnDesktop::NonLatinLists);
}
BENCHMARK(BM_TickNonLatinTitlesAndLists);

// The titles of BM_TickNonLatinTitles' browsers as Windows hands them out, in UTF-16, made
// UTF-8 into the reused buffer as the Windows desktop does on every title read.
void BM_TitlesFromUtf16(benchmark::State& state) {
    std::vector<std::u16string> titles;
    for (int i = 0; i < kBrowsers; ++i)
        titles.push_back(Utf16FromUtf8(NonLatinTitle(i) + " - Google Chrome"));
    std::string out;
    for (const auto& title : titles)  // the buffer grows once, as in the running program
        AssignUtf8FromUtf16(title, out);
    uint64_t before = bench::AllocationCount();
    for (auto _ : state) {
        for (const auto& title : titles) {
            AssignUtf8FromUtf16(title, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["allocs"] = static_cast<double>(bench::AllocationCount() - before) /
                               static_cast<double>(state.iterations());
}
BENCHMARK(BM_TitlesFromUtf16);

// The desktop calls a tick cannot avoid: one walk of the top-level windows and one title read
// per tracked window.
void BM_TickFloorDesktop(benchmark::State& state) {
    SteadyState s;
    std::string title, scratch;
    s.desktop.ResetCalls();
    uint64_t before = bench::AllocationCount();
    for (auto _ : state) {
        for (HWnd w = s.desktop.FindChild(0, 0, nullptr); w != 0;
             w = s.desktop.FindChild(0, w, nullptr))
            benchmark::DoNotOptimize(w);
        for (HWnd b : s.browsers)
            ReadTitleInto(s.desktop, b, title, scratch);
    }
    Report(state, s.desktop, bench::AllocationCount() - before);
}
BENCHMARK(BM_TickFloorDesktop);

// The list look-ups the verdict makes for an unlisted window: two in each list.
void BM_TickFloorLookups(benchmark::State& state) {
    SteadyState s;
    const TWinDescrList& allow = s.program->FormAllowIt.List();
    const TWinDescrList& close = s.program->FormCloseIt.List();
    std::vector<std::pair<std::string, std::string>> windows;
    for (int i = 0; i < s.program->BrowserRegistry.Count(); ++i)
        windows.emplace_back(s.program->BrowserRegistry.Items(i).Title,
                             s.program->BrowserRegistry.Items(i).URL);
    s.desktop.ResetCalls();
    uint64_t before = bench::AllocationCount();
    for (auto _ : state) {
        for (const auto& [title, url] : windows) {
            benchmark::DoNotOptimize(allow.FindExact(title, url));
            benchmark::DoNotOptimize(allow.FindMatch(title, url));
            benchmark::DoNotOptimize(close.FindExact(title, url));
            benchmark::DoNotOptimize(close.FindMatch(title, url));
            benchmark::DoNotOptimize(close.FindExact(title, url));
        }
    }
    Report(state, s.desktop, bench::AllocationCount() - before);
}
BENCHMARK(BM_TickFloorLookups);

}  // namespace
}  // namespace vellomar
