// The browser registry's view of the real desktop, for the end-to-end tests. It builds the
// real desktop adapter, a process list and a registry, scans as the monitor tick does, reads
// each tracked window's title and address, and writes everything to a file.
//
//   probe --out FILE [--log FILE] [--scans N] [--interval MS] [--until-gone H]...
//         [--default TEXT] [--snapshot] [--inspect H]... [--close H]... [--keys]
//
//   --out FILE      where the report goes (written whole, then renamed into place)
//   --log FILE      the log the registry writes its "OpenBrowser" lines to (default probe.LOG)
//   --scans N       how many scans, with ticks 0..N-1 (default 1)
//   --interval MS   pause between scans (default 100, the monitor's tick)
//   --until-gone H  end the scans early once a scan after the first holds no record of H
//                   (repeatable: of none of them)
//   --default TEXT  the title and address a record holds before its first read (default '')
//   --snapshot      report the process list after its first refresh
//   --inspect H     report what the adapter says about window H (hex)
//   --close H       post a close request to window H (hex) after the scans
//   --keys          report the async state of Ctrl and Shift
//
// The report has one line per fact, fields separated by tabs, the line's kind first:
//   probe     screen=<px> appdirfile=<path>
//   process   entry=<"%8.8x!%s" entry>
//   scan      tick= count= active= activeedit= activekind= us=<scan time>
//   record    index= kind= wnd= edit= firsttick= left= top= right= bottom= hidden= popupshape=
//             looks= titleus= urlus= title= url=
//   closed    index= wnd= kind=          (the registry's browser-closed handler was called)
//   window    wnd= class= pid= exe= kind= visible= parent= rect= edit= text= readok= readus=
//             read=
//   styles    wnd= style= exstyle= owner=     (of the same window, after its window line)
//   keys      ctrl= shift=
//   end
// Handles in upper-case hex without leading zeros; times in microseconds; kinds as numbers
// (0 Explorer, 1 Opera, 2 Netscape, 3 none, 4 and up today's browsers); texts last on their line,
// with tab, CR, LF and other control bytes written as \xNN.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/browser_text.h"
#include "browser/browsers.h"
#include "browser/process_list.h"
#include "support/log_file.h"
#include "support/paths.h"
#include "support/text_format.h"
#include "win32/desktop_win32.h"
#include "win32/system_win32.h"

namespace vellomar::win32 {
namespace {

struct TProbeOptions {
    std::string OutFile;
    std::string LogFile = "probe.LOG";
    int32_t Scans = 1;
    uint32_t IntervalMs = 100;
    std::string Default;
    bool Snapshot = false;
    bool Keys = false;
    std::vector<HWnd> Inspect;
    std::vector<HWnd> Close;
    std::vector<HWnd> UntilGone;
};

using TSteady = std::chrono::steady_clock;

int32_t MicrosecondsSince(TSteady::time_point start) {
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(TSteady::now() - start).count());
}

// Keeps the report one fact per line whatever the windows' texts hold.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            out += Format("\\x%2.2x", {static_cast<uint32_t>(byte)});
        else
            out += c;
    }
    return out;
}

HWnd ParseHandle(const std::string& text) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != '\0')
        throw std::runtime_error(Format("not a window handle in hex: '%s'", {text}));
    return static_cast<HWnd>(value);
}

int32_t ParseNumber(const std::string& text) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 1000000)
        throw std::runtime_error(Format("not a count: '%s'", {text}));
    return static_cast<int32_t>(value);
}

TProbeOptions ParseOptions(int argc, char** argv) {
    TProbeOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(Format("%s wants a value", {option}));
            return argv[++i];
        };
        if (option == "--out")
            options.OutFile = value();
        else if (option == "--log")
            options.LogFile = value();
        else if (option == "--scans")
            options.Scans = ParseNumber(value());
        else if (option == "--interval")
            options.IntervalMs = static_cast<uint32_t>(ParseNumber(value()));
        else if (option == "--until-gone")
            options.UntilGone.push_back(ParseHandle(value()));
        else if (option == "--default")
            options.Default = value();
        else if (option == "--snapshot")
            options.Snapshot = true;
        else if (option == "--keys")
            options.Keys = true;
        else if (option == "--inspect")
            options.Inspect.push_back(ParseHandle(value()));
        else if (option == "--close")
            options.Close.push_back(ParseHandle(value()));
        else
            throw std::runtime_error(Format("unknown option '%s'", {option}));
    }
    if (options.OutFile.empty())
        throw std::runtime_error("--out is missing");
    return options;
}

class TProbe {
public:
    explicit TProbe(const TProbeOptions& options)
        : options_(options),
          log_(options.LogFile, false, clock_),
          processList_(desktop_),
          browsers_(desktop_, processList_, clock_) {
        log_.LevelMask = LogLevelAll;
        AppLog = &log_;
        ProcessList = &processList_;
        Browsers = &browsers_;
        processList_.Refresh();
        browsers_.OnBrowserClosed = [this](int32_t index) { BrowserClosed(index); };
    }
    ~TProbe() {
        Browsers = nullptr;
        ProcessList = nullptr;
        AppLog = nullptr;
    }
    TProbe(const TProbe&) = delete;
    TProbe& operator=(const TProbe&) = delete;

    std::string Run() {
        Line("probe\tscreen=%d\tappdirfile=%s",
             {desktop_.ScreenWidth(), Escaped(AppDirFile("closeit.pps"))});
        if (options_.Snapshot) {
            for (int32_t i = 0; i < processList_.Count(); ++i)
                Line("process\tentry=%s", {Escaped(processList_.Strings(i))});
        }
        for (int32_t tick = 0; tick < options_.Scans; ++tick) {
            if (tick > 0)
                Sleep(options_.IntervalMs);
            Scan(tick);
            if (tick > 0 && AllGone())
                break;
        }
        for (HWnd wnd : options_.Inspect)
            Inspect(wnd);
        for (HWnd wnd : options_.Close)
            desktop_.PostCloseRequest(wnd);
        if (options_.Keys) {
            Line("keys\tctrl=%d\tshift=%d",
                 {static_cast<int32_t>(desktop_.AsyncKeyState(kVkControl)),
                  static_cast<int32_t>(desktop_.AsyncKeyState(kVkShift))});
        }
        report_ += "end\r\n";
        return report_;
    }

private:
    void Line(std::string_view pattern, std::initializer_list<FmtArg> args) {
        FormatTo(report_, pattern, args);
        report_ += "\r\n";
    }

    bool AllGone() const {
        if (options_.UntilGone.empty())
            return false;
        for (HWnd wnd : options_.UntilGone) {
            if (browsers_.IndexOfWnd(wnd) >= 0)
                return false;
        }
        return true;
    }

    void BrowserClosed(int32_t index) {
        const TBrowserData& record = browsers_.Items(index);
        Line("closed\tindex=%d\twnd=%x\tkind=%d",
             {index, record.Wnd, static_cast<int32_t>(record.Kind)});
    }

    // One monitor tick's worth: the scan, then each record's title and address read into it
    // with its previous values as defaults, as the tick does.
    void Scan(int32_t tick) {
        TSteady::time_point start = TSteady::now();
        ScanBrowserWindows(tick);
        int32_t scanUs = MicrosecondsSince(start);
        HWnd activeEdit = browsers_.GetActiveEditWnd();
        Line("scan\ttick=%d\tcount=%d\tactive=%x\tactiveedit=%x\tactivekind=%d\tus=%d",
             {tick, browsers_.Count(), browsers_.ActiveWnd(), activeEdit,
              static_cast<int32_t>(browsers_.ActiveKind()), scanUs});
        for (int32_t i = 0; i < browsers_.Count(); ++i) {
            TBrowserData& record = browsers_.Items(i);
            if (read_.insert(record.Wnd).second) {
                record.Title = options_.Default;
                record.URL = options_.Default;
            }
            bool hidden = record.IsAddressBarHidden();
            bool popupShape = record.HasPopupShape();
            bool looks = record.LooksLikePopup();
            start = TSteady::now();
            record.Title = ReadTitle(desktop_, record.Wnd, record.Kind, record.Title);
            int32_t titleUs = MicrosecondsSince(start);
            start = TSteady::now();
            record.URL = ReadURL(desktop_, record.EditWnd, record.URL);
            int32_t urlUs = MicrosecondsSince(start);
            Line(
                "record\tindex=%d\tkind=%d\twnd=%x\tedit=%x\tfirsttick=%d\tleft=%d\ttop=%d\t"
                "right=%d\tbottom=%d\thidden=%d\tpopupshape=%d\tlooks=%d\ttitleus=%d\t"
                "urlus=%d\ttitle=%s\turl=%s",
                {i, static_cast<int32_t>(record.Kind), record.Wnd, record.EditWnd, record.FirstTick,
                 record.Rect.Left, record.Rect.Top, record.Rect.Right, record.Rect.Bottom,
                 static_cast<int32_t>(hidden), static_cast<int32_t>(popupShape),
                 static_cast<int32_t>(looks), titleUs, urlUs, Escaped(record.Title),
                 Escaped(record.URL)});
        }
    }

    void Inspect(HWnd wnd) {
        std::string className;
        desktop_.ClassName(wnd, className);
        uint32_t processId = desktop_.ProcessIdOf(wnd);
        std::string exe;
        processList_.FindProcess(processId, exe);
        TBrowserKind kind = GetBrowserKind(wnd);
        TRect rect;
        bool rectOk = desktop_.WindowRect(wnd, rect);
        HWnd edit = FindEditWnd(desktop_, wnd, kind, EditSearchDepth(kind));
        std::string text;
        desktop_.WindowText(wnd, text);
        std::string read;
        TSteady::time_point start = TSteady::now();
        bool readOk = desktop_.ReadTextTimeout(wnd, read);
        int32_t readUs = MicrosecondsSince(start);
        Line(
            "window\twnd=%x\tclass=%s\tpid=%x\texe=%s\tkind=%d\tvisible=%d\tparent=%x\t"
            "rect=%d\tleft=%d\ttop=%d\tright=%d\tbottom=%d\tedit=%x\treadok=%d\treadus=%d\t"
            "text=%s\tread=%s",
            {wnd, Escaped(className), processId, Escaped(exe), static_cast<int32_t>(kind),
             static_cast<int32_t>(desktop_.IsVisible(wnd)), desktop_.ParentOf(wnd),
             static_cast<int32_t>(rectOk), rect.Left, rect.Top, rect.Right, rect.Bottom, edit,
             static_cast<int32_t>(readOk), readUs, Escaped(text), Escaped(read)});
        Line("styles\twnd=%x\tstyle=%x\texstyle=%x\towner=%x",
             {wnd, desktop_.WindowStyle(wnd), desktop_.WindowExStyle(wnd), desktop_.OwnerOf(wnd)});
    }

    const TProbeOptions& options_;
    TWin32Clock clock_;
    TWin32Desktop desktop_;
    TLogFile log_;
    TProcessList processList_;
    TBrowsers browsers_;
    std::string report_;
    std::set<HWnd> read_;  // windows whose record was read before
};

void WriteReport(const std::string& fileName, const std::string& report) {
    std::string temporary = fileName + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error(Format("cannot write %s", {temporary}));
    bool written = std::fwrite(report.data(), 1, report.size(), f) == report.size();
    if (std::fclose(f) != 0 || !written)
        throw std::runtime_error(Format("cannot write %s", {temporary}));
    if (!MoveFileExA(temporary.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error(Format("cannot rename %s", {temporary}));
}

}  // namespace
}  // namespace vellomar::win32

int main(int argc, char** argv) {
    using namespace vellomar;
    try {
        ProgramPath = win32::ModuleFileName();
        win32::TProbeOptions options = win32::ParseOptions(argc, argv);
        std::string report;
        {
            win32::TProbe probe(options);
            report = probe.Run();
        }
        win32::WriteReport(options.OutFile, report);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe: %s\n", e.what());
        return 2;
    }
}
