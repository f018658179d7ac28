// A browser stand-in for the end-to-end tests. Copied as IEXPLORE.EXE, OPERA.EXE or
// NETSCAPE.EXE it shows the window trees by which Vellomar recognises those browsers, with the
// titles, addresses, shapes and behaviour its command line asks for. Copied as CHROME.EXE,
// MSEDGE.EXE or FIREFOX.EXE (or BRAVE.EXE, VIVALDI.EXE, OPERA.EXE) it shows the top-level
// windows of today's browsers: their classes and title suffixes, and (--a11y) accessible trees
// with an address field.
//
//   fakebrowser [process options] {--window KIND [window options] {--document [target options]}}
//
// Process options:
//   --handles FILE    once every window exists, write their handles to FILE (atomically: the
//                     file appears complete or not at all). One line per target:
//                       pid <id>                                      the process, in hex
//                       w<N> wnd=<h> edit=<h> mdi=<h> class=<name>    top-level window N
//                       w<N>.d<M> wnd=<h> edit=<h>                    document M of window N
//                     handles in upper-case hex without leading zeros, 0 for none.
//   --events FILE     append one line per event: "close <h>" (WM_CLOSE arrived), "destroy <h>",
//                     "exit" (the last top-level window is gone and the program ends).
//   --hang-after MS   stop answering messages MS milliseconds after start ...
//   --hang-when FILE  ... or as soon as FILE exists (looked for every 50 ms) ...
//   --hang-for MS     ... for this long (default 600000), then answer again ...
//   --answer-when FILE  ... or as soon as FILE exists. The events file gets "hang" when the
//                     hang begins and "answer" when it ends.
//   --timed           every line of the events file ends with " @<microseconds>" (the
//                     performance counter, which every process of the machine shares), and
//                     each top-level window adds "create <h> @<us>" with the time its creation
//                     began and "shown <h> @<us>" once it is complete and shown, and before
//                     each "close" a "posted <h> @<us>" with the time the close request was
//                     posted (to the millisecond): for the latency benchmark
//   --serve NAME      stay running, as a real browser does, and show the windows that files
//                     NAME.1, NAME.2, ... ask for, each as it appears (looked for every 100 ms;
//                     write it elsewhere and rename it into place). Such a file holds one
//                     argument per line: --handles, --events and windows, as on the command
//                     line, with --owner counting the windows of that file. The program ends
//                     once NAME.quit exists and its last top-level window is gone.
//
// --window KIND starts a top-level window; KIND is ie, cabinet, opera, netscape or plain, or one
// of today's browsers: chrome, chromium, edge, brave, firefox, vivaldi or opera-chromium.
// Window options (for the last --window):
//   --class NAME      its class (defaults: IEFrame, CabinetWClass, BLDOPERA, AfxFrameOrView42,
//                     FakePlainWindow, Chrome_WidgetWin_1 for the Chromium browsers,
//                     MozillaWindowClass for firefox); a system class such as #32770 is used as
//                     it is.
//   --rect X,Y,W,H    outer position and size (default 40,40,800,600)
//   --hidden          never shown
//   --owner N         owned by top-level window N of this process (a pop-up of it)
//   --foreground      brought to the foreground once every window exists
//   --no-mdi          (opera) no "MDIClient" child
//   --ignore-close    WM_CLOSE is logged but the window stays
//   --tool            a tool window (WS_EX_TOOLWINDOW), as a browser's bubbles are
//   --topmost         always on top (WS_EX_TOPMOST), as picture-in-picture is
//   --no-caption      a WS_POPUP without title bar, as menus are; with --rect 0,0,0,0 and
//                     --hidden, the hidden zero-size window of the Chromium browsers
// Title options of today's browsers (for the last --window): each --title gets the browser's
// suffix, as the real browsers write it (Edge's zero-width space, Firefox's em dash):
//   chrome " - Google Chrome", chromium " - Chromium", edge " - <profile> - Microsoft" U+200B
//   " Edge", brave " - Brave", firefox " " U+2014 " Mozilla Firefox", vivaldi " - Vivaldi",
//   opera-chromium " - Opera".
//   --profile NAME    (edge) the profile piece; default Personal
//   --private         an InPrivate (edge: profile "[InPrivate]") or private window (firefox:
//                     " Private Browsing" after the suffix)
//   --no-suffix       titles as given: a web app, developer tools or picture-in-picture
// Accessible trees of today's browsers (for the last --window; see fake_accessible.h): the
// window answers WM_GETOBJECT with a tree shaped like the browser's, its address field showing
// the --url values; every call that reaches the page part, and any WM_GETOBJECT to the page's
// child window, appends "page <what>" to the events file.
//   --a11y SHAPE      chrome (also the other Chromium browsers), firefox, or app (no field)
//   --a11y-names L    the browser's language: en, de or fr
//   --a11y-readonly   the address field is read-only, as in a pop-up
//   --a11y-focused    the address field has the keyboard focus (the user is typing)
//   --a11y-size I,P   about I nodes in the browser's interface and P in the page
// --document adds a "BLD_ObjWin" document to the last (opera) window's "MDIClient".
// Target options (for the last --document after the last --window, else for the window):
//   --title TEXT      caption; repeat it for a title that changes every --period
//   --url TEXT        address-bar text; repeated ones change with the titles
//   --period MS       how often title and address move to the next given value
//   --steps N         move N values at each --period (timers fire at most every 10 ms: a
//                     window that retitles itself faster)
//   --bar MODE        visible, hidden (the edit control exists but is not shown) or none
//   --edit-path PATH  window classes from below the target down to the address bar,
//                     separated by "/"; defaults: ie and cabinet
//                     WorkerW/ReBarWindow32/ComboBoxEx32/ComboBox/Edit, netscape
//                     AfxControlBar42/AfxWnd42/AfxWnd42/ComboBox/Edit, opera documents
//                     #32770/ComboBox/Edit, plain windows none.
//   --ttl MS          the target destroys itself after MS milliseconds
//
// The program ends with exit code 0 when its last top-level window is destroyed (a window
// with no browser at all ends at once); bad options end it with code 2 and a message on
// stderr, never with a dialog that nobody would answer.
#include <windows.h>
#include <ole2.h>
#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_accessible.h"

namespace {

constexpr UINT_PTR kTimerPeriod = 1;
constexpr UINT_PTR kTimerTtl = 2;
constexpr int kBarHeight = 28;
constexpr UINT kHangPollMs = 50;
constexpr UINT kServePollMs = 100;
// Defined here: MinGW's import library gives IID_IAccessible the bytes of an import thunk.
constexpr GUID kIidAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

enum class TBar { Visible, Hidden, None };

struct TTarget {
    std::vector<std::string> Titles;
    std::vector<std::string> Urls;
    UINT PeriodMs = 0;
    UINT StepsPerPeriod = 1;
    UINT TtlMs = 0;
    TBar Bar = TBar::Visible;
    bool EditPathGiven = false;
    std::vector<std::string> EditPath;

    HWND Wnd = nullptr;
    HWND Edit = nullptr;
    std::string EventsFile;
    size_t Step = 0;
    bool TopLevel = false;
    bool IgnoreClose = false;
    // Today's browsers: appended to every title, which is set through the wide call.
    bool WideTitle = false;
    std::wstring Suffix;
    // The window's accessible tree, when it has one.
    IAccessible* Accessible = nullptr;
};

struct TWindowSpec {
    TTarget Self;
    std::string Kind;
    std::string Class;
    RECT Rect{40, 40, 840, 640};
    bool Hidden = false;
    int Owner = -1;
    bool Foreground = false;
    bool Mdi = true;
    HWND MdiClient = nullptr;
    bool Tool = false;
    bool Topmost = false;
    bool NoCaption = false;
    bool Private = false;
    bool NoSuffix = false;
    std::string Profile = "Personal";
    std::vector<std::unique_ptr<TTarget>> Documents;
    bool HasAccessible = false;
    TAccessibleSpec Accessible;
};

struct TOptions {
    std::string HandlesFile;
    std::string EventsFile;
    UINT HangAfterMs = 0;
    UINT HangForMs = 600000;
    std::string HangWhenFile;
    std::string AnswerWhenFile;
    std::string ServeName;
    std::vector<std::unique_ptr<TWindowSpec>> Windows;
};

TOptions Options;
// The window sets asked for while serving; kept, as their windows point into them.
std::vector<std::unique_ptr<TOptions>> Served;
unsigned NextServed = 1;
bool Quitting = false;
int ExitCode = 0;
HINSTANCE Instance = nullptr;
int LiveTopLevel = 0;
// Every window that has behaviour of ours, and the original procedure of system-class windows
// that we subclassed.
std::map<HWND, TTarget*> Targets;
std::map<HWND, WNDPROC> OriginalProcs;
std::set<std::string> OwnClasses;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%X", static_cast<unsigned>(value));
    return text;
}

// As the 32-bit value every process agrees on.
std::string Hex(HWND wnd) {
    return Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wnd)));
}

bool Timed = false;

long long Microseconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<long long>(count.QuadPart / (frequency.QuadPart / 1000000.0));
}

void LogEvent(const std::string& file, const std::string& line, long long at = -1) {
    if (file.empty())
        return;
    if (FILE* f = std::fopen(file.c_str(), "ab")) {
        if (Timed)
            std::fprintf(f, "%s @%lld\r\n", line.c_str(), at >= 0 ? at : Microseconds());
        else
            std::fprintf(f, "%s\r\n", line.c_str());
        std::fclose(f);
    }
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

UINT Milliseconds(const std::string& text, const char* option) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value > 0x7FFFFFFF)
        throw std::runtime_error(std::string(option) + " wants milliseconds, not '" + text + "'");
    return static_cast<UINT>(value);
}

UINT Count(const std::string& text, const char* option) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 1000)
        throw std::runtime_error(std::string(option) + " wants a count from 1 to 1000, not '" +
                                 text + "'");
    return static_cast<UINT>(value);
}

LRESULT CallNext(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto original = OriginalProcs.find(wnd);
    if (original != OriginalProcs.end())
        return CallWindowProcW(original->second, wnd, msg, wParam, lParam);
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

std::wstring Widen(const std::string& text) {
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

void ShowStep(TTarget& target) {
    if (target.WideTitle && !target.Titles.empty()) {
        std::wstring title = Widen(target.Titles[target.Step % target.Titles.size()]);
        SetWindowTextW(target.Wnd, (title + target.Suffix).c_str());
    } else if (!target.Titles.empty())
        SetWindowTextW(target.Wnd,
                       Widen(target.Titles[target.Step % target.Titles.size()]).c_str());
    if (target.Edit && !target.Urls.empty())
        SetWindowTextW(target.Edit, Widen(target.Urls[target.Step % target.Urls.size()]).c_str());
}

// Returns true when the message is answered here.
bool Handle(TTarget& target, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_TIMER:
            if (wParam == kTimerPeriod) {
                for (UINT i = 0; i < target.StepsPerPeriod; ++i) {
                    ++target.Step;
                    ShowStep(target);
                }
            } else if (wParam == kTimerTtl) {
                KillTimer(wnd, kTimerTtl);
                DestroyWindow(wnd);
            } else {
                return false;
            }
            result = 0;
            return true;
        case WM_GETOBJECT:
            if (!target.Accessible || static_cast<LONG>(lParam) != OBJID_CLIENT)
                return false;
            result = LresultFromObject(kIidAccessible, wParam, target.Accessible);
            return true;
        case WM_CLOSE:
            if (Timed) {
                // When it was posted (the message's time, in milliseconds of the tick count):
                // the part of the wait that is the sender's, not this program's queue.
                const long long now = Microseconds();
                const long long queuedMs = static_cast<LONG>(GetTickCount() - GetMessageTime());
                LogEvent(target.EventsFile, "posted " + Hex(wnd), now - 1000 * queuedMs);
            }
            LogEvent(target.EventsFile, "close " + Hex(wnd));
            if (!target.IgnoreClose)
                DestroyWindow(wnd);
            result = 0;
            return true;
        case WM_DESTROY:
            KillTimer(wnd, kTimerPeriod);
            KillTimer(wnd, kTimerTtl);
            LogEvent(target.EventsFile, "destroy " + Hex(wnd));
            if (target.TopLevel && --LiveTopLevel == 0 && (Options.ServeName.empty() || Quitting))
                PostQuitMessage(ExitCode);
            return false;
        case WM_NCDESTROY: {
            result = CallNext(wnd, msg, wParam, lParam);
            Targets.erase(wnd);
            OriginalProcs.erase(wnd);
            target.Wnd = nullptr;
            return true;
        }
        default:
            return false;
    }
}

LRESULT CALLBACK FakeWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        auto found = Targets.find(wnd);
        LRESULT result = 0;
        if (found != Targets.end() && Handle(*found->second, wnd, msg, wParam, lParam, result))
            return result;
        return CallNext(wnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

// The page's child window: a reader that asks it for its accessible object has entered the
// page.
std::map<HWND, std::string> PageEventFiles;

LRESULT CALLBACK PageWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg == WM_GETOBJECT) {
        auto events = PageEventFiles.find(wnd);
        if (events != PageEventFiles.end())
            LogEvent(events->second, "page WM_GETOBJECT");
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

void CreateAccessibleTree(TWindowSpec& spec) {
    const char* pageClass = PageWindowClass(spec.Accessible.Shape);
    WNDCLASSEXA info{};
    info.cbSize = sizeof(info);
    if (!GetClassInfoExA(Instance, pageClass, &info)) {
        info.lpfnWndProc = PageWndProc;
        info.hInstance = Instance;
        info.lpszClassName = pageClass;
        RegisterClassExA(&info);
    }
    RECT client;
    GetClientRect(spec.Self.Wnd, &client);
    HWND page = CreateWindowExA(0, pageClass, "", WS_CHILD | WS_VISIBLE, 0, 80, client.right,
                                client.bottom - 80, spec.Self.Wnd, nullptr, Instance, nullptr);
    const std::string events = spec.Self.EventsFile;
    PageEventFiles[page] = events;
    TTarget* target = &spec.Self;
    spec.Self.Accessible = BuildAccessibleTree(
        spec.Accessible, spec.Self.Wnd, page,
        [target] {
            return target->Urls.empty() ? std::string()
                                        : target->Urls[target->Step % target->Urls.size()];
        },
        [events](const char* method) { LogEvent(events, std::string("page ") + method); });
}

// Our own class under this name, or the system's when it has one (dialog, combo box, edit,
// MDI client).
void EnsureClass(const std::string& name) {
    std::string key = Upper(name);
    if (OwnClasses.count(key))
        return;
    // Wide windows, as the browsers' own: their titles keep every character.
    const std::wstring wideName = Widen(name);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    if (GetClassInfoExW(nullptr, wideName.c_str(), &info))
        return;
    info = {};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = FakeWndProc;
    info.hInstance = Instance;
    info.hCursor = LoadCursor(nullptr, IDC_ARROW);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    info.lpszClassName = wideName.c_str();
    if (!RegisterClassExW(&info))
        throw std::runtime_error("cannot register the window class " + name);
    OwnClasses.insert(key);
}

bool IsOwnClass(const std::string& name) {
    return OwnClasses.count(Upper(name)) != 0;
}

HWND Create(const std::string& className, const char* text, DWORD style, DWORD exStyle,
            const RECT& r, HWND parent, void* param = nullptr) {
    EnsureClass(className);
    HWND wnd = CreateWindowExW(exStyle, Widen(className).c_str(), Widen(text ? text : "").c_str(),
                               style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                               nullptr, Instance, param);
    if (!wnd)
        throw std::runtime_error("cannot create a window of class " + className);
    return wnd;
}

// Gives a window the behaviour of its target: ours through FakeWndProc, subclassing the
// system's procedure where the class is not ours.
void Attach(TTarget& target, HWND wnd, const std::string& className) {
    target.Wnd = wnd;
    Targets[wnd] = &target;
    if (!IsOwnClass(className)) {
        auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_WNDPROC));
        OriginalProcs[wnd] = original;
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FakeWndProc));
    }
}

// The chain of windows from below parent down to the address bar; the last one is the edit.
void CreateAddressBar(TTarget& target, HWND parent, int width) {
    if (target.Bar == TBar::None || target.EditPath.empty())
        return;
    RECT r{0, 0, width, kBarHeight};
    HWND current = parent;
    for (size_t i = 0; i < target.EditPath.size(); ++i) {
        const std::string& cls = target.EditPath[i];
        bool last = i + 1 == target.EditPath.size();
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
        if (!last || target.Bar == TBar::Visible)
            style |= WS_VISIBLE;
        if (last)
            style |= WS_BORDER | ES_AUTOHSCROLL;
        else if (Upper(cls) == "COMBOBOX")
            style |= CBS_DROPDOWNLIST;  // no edit of its own: the next level is the only one
        current = Create(cls, "", style, 0, r, current);
    }
    target.Edit = current;
}

// The title suffix of a window of today's browsers; kinds without one are not among them.
bool TodaysSuffix(const TWindowSpec& spec, std::wstring& suffix) {
    const std::string& kind = spec.Kind;
    if (kind == "chrome")
        suffix = L" - Google Chrome";
    else if (kind == "chromium")
        suffix = L" - Chromium";
    else if (kind == "edge")
        suffix = L" - " + (spec.Private ? std::wstring(L"[InPrivate]") : Widen(spec.Profile)) +
                 L" - Microsoft\u200B Edge";
    else if (kind == "brave")
        suffix = L" - Brave";
    else if (kind == "firefox")
        suffix =
            spec.Private ? L" \u2014 Mozilla Firefox Private Browsing" : L" \u2014 Mozilla Firefox";
    else if (kind == "vivaldi")
        suffix = L" - Vivaldi";
    else if (kind == "opera-chromium")
        suffix = L" - Opera";
    else
        return false;
    return true;
}

std::vector<std::string> DefaultEditPath(const std::string& kind, bool document) {
    if (document)
        return {"#32770", "ComboBox", "Edit"};
    if (kind == "ie" || kind == "cabinet")
        return {"WorkerW", "ReBarWindow32", "ComboBoxEx32", "ComboBox", "Edit"};
    if (kind == "netscape")
        return {"AfxControlBar42", "AfxWnd42", "AfxWnd42", "ComboBox", "Edit"};
    return {};
}

void StartTimers(TTarget& target) {
    if (target.PeriodMs)
        SetTimer(target.Wnd, kTimerPeriod, target.PeriodMs, nullptr);
    if (target.TtlMs)
        SetTimer(target.Wnd, kTimerTtl, target.TtlMs, nullptr);
}

void CreateWindowOf(TWindowSpec& spec, const TOptions& set) {
    HWND owner = nullptr;
    if (spec.Owner >= 0) {
        if (static_cast<size_t>(spec.Owner) >= set.Windows.size() ||
            !set.Windows[spec.Owner]->Self.Wnd)
            throw std::runtime_error("--owner names a window that does not exist yet");
        owner = set.Windows[spec.Owner]->Self.Wnd;
    }
    DWORD style =
        WS_CLIPCHILDREN | (owner ? WS_POPUP | WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW);
    if (spec.NoCaption)
        style = WS_CLIPCHILDREN | WS_POPUP;
    DWORD exStyle = (spec.Tool ? WS_EX_TOOLWINDOW : 0) | (spec.Topmost ? WS_EX_TOPMOST : 0);
    const long long createdAt = Timed ? Microseconds() : 0;
    HWND wnd = Create(spec.Class, "", style, exStyle, spec.Rect, owner);
    if (Timed)
        LogEvent(spec.Self.EventsFile, "create " + Hex(wnd), createdAt);
    spec.Self.TopLevel = true;
    Attach(spec.Self, wnd, spec.Class);
    ++LiveTopLevel;

    RECT client;
    GetClientRect(wnd, &client);
    CreateAddressBar(spec.Self, wnd, client.right);
    if (spec.HasAccessible)
        CreateAccessibleTree(spec);

    if (spec.Kind == "opera" && spec.Mdi) {
        CLIENTCREATESTRUCT ccs{nullptr, 50000};
        RECT r{0, kBarHeight, client.right, client.bottom};
        spec.MdiClient =
            Create("MDIClient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, r, wnd, &ccs);
        int n = 0;
        for (auto& document : spec.Documents) {
            RECT d{20 * n, 20 * n, 20 * n + 480, 20 * n + 320};
            HWND doc =
                Create("BLD_ObjWin", "", WS_CHILD | WS_CAPTION | WS_CLIPSIBLINGS | WS_VISIBLE, 0, d,
                       spec.MdiClient);
            Attach(*document, doc, "BLD_ObjWin");
            CreateAddressBar(*document, doc, 480);
            ShowStep(*document);
            StartTimers(*document);
            ++n;
        }
    }
    ShowStep(spec.Self);
    StartTimers(spec.Self);
    if (!spec.Hidden)
        ShowWindow(wnd, SW_SHOWNOACTIVATE);
    if (Timed)
        LogEvent(spec.Self.EventsFile, "shown " + Hex(wnd));
}

void WriteHandles(const TOptions& set) {
    if (set.HandlesFile.empty())
        return;
    std::string text;
    char line[512];
    std::snprintf(line, sizeof(line), "pid %X\r\n", static_cast<unsigned>(GetCurrentProcessId()));
    text += line;
    for (size_t i = 0; i < set.Windows.size(); ++i) {
        const TWindowSpec& spec = *set.Windows[i];
        std::snprintf(
            line, sizeof(line), "w%u wnd=%s edit=%s mdi=%s class=", static_cast<unsigned>(i),
            Hex(spec.Self.Wnd).c_str(), Hex(spec.Self.Edit).c_str(), Hex(spec.MdiClient).c_str());
        text += line;
        text += spec.Class;
        text += "\r\n";
        for (size_t j = 0; j < spec.Documents.size(); ++j) {
            const TTarget& doc = *spec.Documents[j];
            std::snprintf(line, sizeof(line), "w%u.d%u wnd=%s edit=%s\r\n",
                          static_cast<unsigned>(i), static_cast<unsigned>(j), Hex(doc.Wnd).c_str(),
                          Hex(doc.Edit).c_str());
            text += line;
        }
    }
    std::string temporary = set.HandlesFile + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + temporary);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (!MoveFileExA(temporary.c_str(), set.HandlesFile.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error("cannot rename " + temporary);
}

bool FileExists(const std::string& name) {
    return !name.empty() && GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Answers nothing: the thread that owns every window of ours sleeps instead of taking
// messages.
void Hang() {
    LogEvent(Options.EventsFile, "hang");
    DWORD start = GetTickCount();
    while (GetTickCount() - start < Options.HangForMs && !FileExists(Options.AnswerWhenFile))
        Sleep(kHangPollMs);
    LogEvent(Options.EventsFile, "answer");
}

void CALLBACK HangTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    Hang();
}

void CALLBACK HangWhenTimer(HWND, UINT, UINT_PTR id, DWORD) {
    if (!FileExists(Options.HangWhenFile))
        return;
    KillTimer(nullptr, id);
    Hang();
}

// Parses the command line, or a served file (process options refused), into the set.
void ParseOptions(const std::vector<std::string>& args, TOptions& set, bool served) {
    auto currentWindow = [&set](const std::string& option) -> TWindowSpec& {
        if (set.Windows.empty())
            throw std::runtime_error(option + " needs a --window before it");
        return *set.Windows.back();
    };
    auto currentTarget = [&](const std::string& option) -> TTarget& {
        TWindowSpec& spec = currentWindow(option);
        return spec.Documents.empty() ? spec.Self : *spec.Documents.back();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw std::runtime_error(option + " wants a value");
            return args[++i];
        };
        bool processOption = option == "--hang-after" || option == "--hang-when" ||
                             option == "--answer-when" || option == "--hang-for" ||
                             option == "--serve" || option == "--timed";
        if (processOption && served)
            throw std::runtime_error(option + " belongs on the command line");
        if (option == "--handles") {
            set.HandlesFile = value();
        } else if (option == "--events") {
            set.EventsFile = value();
        } else if (option == "--hang-after") {
            set.HangAfterMs = Milliseconds(value(), "--hang-after");
        } else if (option == "--hang-when") {
            set.HangWhenFile = value();
        } else if (option == "--answer-when") {
            set.AnswerWhenFile = value();
        } else if (option == "--hang-for") {
            set.HangForMs = Milliseconds(value(), "--hang-for");
        } else if (option == "--timed") {
            Timed = true;
        } else if (option == "--serve") {
            set.ServeName = value();
        } else if (option == "--window") {
            auto spec = std::make_unique<TWindowSpec>();
            spec->Kind = value();
            static const std::map<std::string, std::string> classes = {
                {"ie", "IEFrame"},
                {"cabinet", "CabinetWClass"},
                {"opera", "BLDOPERA"},
                {"netscape", "AfxFrameOrView42"},
                {"plain", "FakePlainWindow"},
                {"chrome", "Chrome_WidgetWin_1"},
                {"chromium", "Chrome_WidgetWin_1"},
                {"edge", "Chrome_WidgetWin_1"},
                {"brave", "Chrome_WidgetWin_1"},
                {"firefox", "MozillaWindowClass"},
                {"vivaldi", "Chrome_WidgetWin_1"},
                {"opera-chromium", "Chrome_WidgetWin_1"}};
            auto cls = classes.find(spec->Kind);
            if (cls == classes.end())
                throw std::runtime_error("unknown window kind '" + spec->Kind + "'");
            spec->Class = cls->second;
            set.Windows.push_back(std::move(spec));
        } else if (option == "--class") {
            currentWindow(option).Class = value();
        } else if (option == "--rect") {
            std::vector<std::string> parts = Split(value(), ',');
            if (parts.size() != 4)
                throw std::runtime_error("--rect wants X,Y,W,H");
            int v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = std::atoi(parts[k].c_str());
            currentWindow(option).Rect = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
        } else if (option == "--hidden") {
            currentWindow(option).Hidden = true;
        } else if (option == "--owner") {
            currentWindow(option).Owner = std::atoi(value().c_str());
        } else if (option == "--foreground") {
            currentWindow(option).Foreground = true;
        } else if (option == "--no-mdi") {
            currentWindow(option).Mdi = false;
        } else if (option == "--ignore-close") {
            currentWindow(option).Self.IgnoreClose = true;
        } else if (option == "--tool") {
            currentWindow(option).Tool = true;
        } else if (option == "--topmost") {
            currentWindow(option).Topmost = true;
        } else if (option == "--no-caption") {
            currentWindow(option).NoCaption = true;
        } else if (option == "--private") {
            currentWindow(option).Private = true;
        } else if (option == "--no-suffix") {
            currentWindow(option).NoSuffix = true;
        } else if (option == "--profile") {
            currentWindow(option).Profile = value();
        } else if (option == "--a11y") {
            TWindowSpec& spec = currentWindow(option);
            spec.Accessible.Shape = value();
            if (spec.Accessible.Shape != "chrome" && spec.Accessible.Shape != "firefox" &&
                spec.Accessible.Shape != "app")
                throw std::runtime_error("--a11y wants chrome, firefox or app");
            spec.HasAccessible = true;
        } else if (option == "--a11y-names") {
            currentWindow(option).Accessible.Names = value();
        } else if (option == "--a11y-readonly") {
            currentWindow(option).Accessible.ReadOnly = true;
        } else if (option == "--a11y-focused") {
            currentWindow(option).Accessible.Focused = true;
        } else if (option == "--a11y-size") {
            std::vector<std::string> parts = Split(value(), ',');
            if (parts.size() != 2)
                throw std::runtime_error("--a11y-size wants I,P");
            currentWindow(option).Accessible.InterfaceNodes = std::atoi(parts[0].c_str());
            currentWindow(option).Accessible.PageNodes = std::atoi(parts[1].c_str());
        } else if (option == "--document") {
            TWindowSpec& spec = currentWindow(option);
            if (spec.Kind != "opera")
                throw std::runtime_error("--document belongs to an opera window");
            spec.Documents.push_back(std::make_unique<TTarget>());
        } else if (option == "--title") {
            currentTarget(option).Titles.push_back(value());
        } else if (option == "--url") {
            currentTarget(option).Urls.push_back(value());
        } else if (option == "--period") {
            currentTarget(option).PeriodMs = Milliseconds(value(), "--period");
        } else if (option == "--steps") {
            currentTarget(option).StepsPerPeriod = Count(value(), "--steps");
        } else if (option == "--ttl") {
            currentTarget(option).TtlMs = Milliseconds(value(), "--ttl");
        } else if (option == "--bar") {
            std::string mode = value();
            TTarget& target = currentTarget(option);
            if (mode == "visible")
                target.Bar = TBar::Visible;
            else if (mode == "hidden")
                target.Bar = TBar::Hidden;
            else if (mode == "none")
                target.Bar = TBar::None;
            else
                throw std::runtime_error("--bar wants visible, hidden or none");
        } else if (option == "--edit-path") {
            TTarget& target = currentTarget(option);
            target.EditPath = Split(value(), '/');
            target.EditPathGiven = true;
        } else {
            throw std::runtime_error("unknown option '" + option + "'");
        }
    }
    for (auto& spec : set.Windows) {
        spec->Self.EventsFile = set.EventsFile;
        for (auto& document : spec->Documents)
            document->EventsFile = set.EventsFile;
        std::wstring suffix;
        if (TodaysSuffix(*spec, suffix)) {
            spec->Self.WideTitle = true;
            if (!spec->NoSuffix)
                spec->Self.Suffix = suffix;
        }
        if (!spec->Self.EditPathGiven)
            spec->Self.EditPath = DefaultEditPath(spec->Kind, false);
        for (auto& document : spec->Documents)
            if (!document->EditPathGiven)
                document->EditPath = DefaultEditPath(spec->Kind, true);
    }
}

void Show(const TOptions& set) {
    for (auto& spec : set.Windows)
        CreateWindowOf(*spec, set);
    for (auto& spec : set.Windows)
        if (spec->Foreground && spec->Self.Wnd)
            SetForegroundWindow(spec->Self.Wnd);
    WriteHandles(set);
}

// One argument per line; an empty last line ends the file.
std::vector<std::string> ReadArguments(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot read " + name);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
        text.append(buffer, n);
    std::fclose(f);
    std::vector<std::string> args;
    for (std::string& line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        args.push_back(line);
    }
    if (!args.empty() && args.back().empty())
        args.pop_back();
    return args;
}

void CALLBACK ServeTimer(HWND, UINT, UINT_PTR, DWORD) noexcept {
    try {
        if (!Quitting && FileExists(Options.ServeName + ".quit")) {
            Quitting = true;
            if (LiveTopLevel == 0)
                PostQuitMessage(ExitCode);
        }
        std::string name = Options.ServeName + "." + std::to_string(NextServed);
        if (Quitting || !FileExists(name))
            return;
        ++NextServed;
        auto set = std::make_unique<TOptions>();
        ParseOptions(ReadArguments(name), *set, true);
        Served.push_back(std::move(set));
        Show(*Served.back());
    } catch (const std::exception& e) {
        // No dialog: the test that asked reads stderr and the exit code.
        std::fprintf(stderr, "fakebrowser: %s\n", e.what());
        ExitCode = 2;
        PostQuitMessage(ExitCode);
    }
}

// The command line in UTF-8, whatever the ANSI code page: titles come in any script.
std::vector<std::string> Arguments() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> out;
    for (int i = 1; argv && i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(n > 0 ? static_cast<size_t>(n) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), n, nullptr, nullptr);
        text.resize(text.size() - 1);
        out.push_back(text);
    }
    LocalFree(argv);
    return out;
}

int Run() {
    ParseOptions(Arguments(), Options, false);
    Show(Options);
    if (Options.HangAfterMs)
        SetTimer(nullptr, 0, Options.HangAfterMs, HangTimer);
    if (!Options.HangWhenFile.empty())
        SetTimer(nullptr, 0, kHangPollMs, HangWhenTimer);
    if (!Options.ServeName.empty())
        SetTimer(nullptr, 0, kServePollMs, ServeTimer);
    if (LiveTopLevel > 0 || !Options.ServeName.empty()) {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    LogEvent(Options.EventsFile, "exit");
    return ExitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    Instance = instance;
    // The accessible trees are served from this thread, as a browser serves them from its
    // interface thread: a hang here holds them up too.
    OleInitialize(nullptr);
    try {
        return Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fakebrowser: %s\n", e.what());
        return 2;
    }
}
