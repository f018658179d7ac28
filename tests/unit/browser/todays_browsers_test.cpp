// Today's browsers on the simulated desktop: which of their windows are browser windows, and
// their titles without the browser's name.
#include <gtest/gtest.h>

#include <functional>

#include "browser/browser_text.h"
#include "browser/browsers.h"
#include "browser_fixture.h"

namespace vellomar {
namespace {

using test::BrowserDesktop;

struct TodaysBrowsersTest : BrowserDesktop {
    static constexpr uint32_t kChromePid = 2000;
    static constexpr uint32_t kEdgePid = 2001;
    static constexpr uint32_t kBravePid = 2002;
    static constexpr uint32_t kFirefoxPid = 2003;
    static constexpr uint32_t kVivaldiPid = 2004;
    static constexpr uint32_t kOperaNewPid = 2005;
    static constexpr uint32_t kEditorPid = 2006;  // another program built on Chromium

    TodaysBrowsersTest() {
        desktop.AddProcess(kChromePid,
                           "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
        desktop.AddProcess(kEdgePid, "msedge.exe");
        desktop.AddProcess(kBravePid, "brave.exe");
        desktop.AddProcess(kFirefoxPid, "firefox.exe");
        desktop.AddProcess(kVivaldiPid, "vivaldi.exe");
        desktop.AddProcess(kOperaNewPid, "opera.exe");
        desktop.AddProcess(kEditorPid, "Code.exe");
        processes.Refresh();
    }

    // A browser window as the browsers make them: an overlapped window without owner.
    HWnd AddWindow(uint32_t pid, const std::string& cls, const std::string& title,
                   TRect rect = {0, 0, 800, 600}) {
        sim::TWindowSpec spec;
        spec.Class = cls;
        spec.Text = title;
        spec.ProcessId = pid;
        spec.Rect = rect;
        return desktop.AddWindow(spec);
    }
};

TEST_F(TodaysBrowsersTest, EachBrowserIsARowOfExecutableClassAndTitleSuffix) {
    struct Case {
        uint32_t pid;
        const char* cls;
        const char* title;
        TBrowserKind kind;
    } cases[] = {
        {kChromePid, "Chrome_WidgetWin_1", "News - Google Chrome", bkChrome},
        {kChromePid, "Chrome_WidgetWin_0", "Build - Chromium", bkChrome},
        {kChromePid, "chrome_widgetwin_12", "News - Google Chrome", bkChrome},
        {kEdgePid, "Chrome_WidgetWin_1", "Inbox - Personal - Microsoft\u200b Edge", bkEdge},
        {kEdgePid, "Chrome_WidgetWin_1", "New tab - [InPrivate] - Microsoft\u200b Edge", bkEdge},
        {kBravePid, "Chrome_WidgetWin_1", "Page - Brave", bkBrave},
        {kBravePid, "Chrome_WidgetWin_1", "Task Manager - Brave", bkBrave},  // has the suffix
        {kFirefoxPid, "MozillaWindowClass", "Page \u2014 Mozilla Firefox", bkFirefox},
        {kFirefoxPid, "MozillaWindowClass", "Page \u2014 Mozilla Firefox Private Browsing",
         bkFirefox},
        {kVivaldiPid, "Chrome_WidgetWin_1", "Page - Vivaldi", bkVivaldi},
        {kOperaNewPid, "Chrome_WidgetWin_1", "Page - Opera", bkOperaChromium},
        {kOperaPid, "BLDOPERA", "Opera", bkOpera},  // the old Opera keeps its row
        // The executable decides: the same class and title in other programs is nothing.
        {kEditorPid, "Chrome_WidgetWin_1", "News - Google Chrome", bkNone},
        {kEdgePid, "Chrome_WidgetWin_1", "News - Google Chrome", bkNone},
        {kChromePid, "Chrome_WidgetWin", "News - Google Chrome", bkNone},
        {kChromePid, "Chrome_RenderWidgetHostHWND", "News - Google Chrome", bkNone},
        {kFirefoxPid, "MozillaDialogClass", "Page \u2014 Mozilla Firefox", bkNone},
        {kFirefoxPid, "MozillaWindowClassX", "Page \u2014 Mozilla Firefox", bkNone},
        {kExplorerPid, "Chrome_WidgetWin_1", "News - Google Chrome", bkNone},
    };
    for (const Case& c : cases) {
        HWnd wnd = AddWindow(c.pid, c.cls, c.title);
        EXPECT_EQ(browsers.GetBrowserKind(wnd), c.kind) << c.cls << " / " << c.title;
    }
}

TEST_F(TodaysBrowsersTest, OnlyTheBrowsersOwnWindowsAreBrowserWindows) {
    HWnd main = AddWindow(kChromePid, "Chrome_WidgetWin_1", "Main - Google Chrome");
    struct Case {
        const char* what;
        std::function<void(HWnd)> change;
    } cases[] = {
        {"as it is", [](HWnd) {}},
        {"hidden", [&](HWnd w) { desktop.SetVisible(w, false); }},
        {"hidden and zero-size",
         [&](HWnd w) {
             desktop.SetVisible(w, false);
             desktop.SetRect(w, {0, 0, 0, 0});
         }},
        {"owned (a menu or bubble)", [&](HWnd w) { desktop.SetOwner(w, main); }},
        {"a tool window",
         [&](HWnd w) { desktop.SetStyle(w, kWsOverlappedWindow, kWsExToolWindow); }},
        {"always on top (picture-in-picture)",
         [&](HWnd w) { desktop.SetStyle(w, kWsOverlappedWindow, kWsExTopmost); }},
        {"no title bar", [&](HWnd w) { desktop.SetStyle(w, kWsPopup, 0); }},
        {"half a title bar", [&](HWnd w) { desktop.SetStyle(w, kWsPopup | 0x00800000, 0); }},
        {"no suffix (developer tools)",
         [&](HWnd w) { desktop.SetText(w, "DevTools - example.com/"); }},
        {"no suffix (a web app)", [&](HWnd w) { desktop.SetText(w, "Mail"); }},
        {"the suffix inside, not at the end",
         [&](HWnd w) { desktop.SetText(w, "A - Google Chrome - B"); }},
        {"the bare product name", [&](HWnd w) { desktop.SetText(w, "Google Chrome"); }},
    };
    bool first = true;
    for (const Case& c : cases) {
        HWnd wnd = AddWindow(kChromePid, "Chrome_WidgetWin_1", "Page - Google Chrome");
        c.change(wnd);
        EXPECT_EQ(browsers.GetBrowserKind(wnd), first ? bkChrome : bkNone) << c.what;
        first = false;
    }
    // Firefox's picture-in-picture is always on top too.
    sim::TWindowSpec pip;
    pip.Class = "MozillaWindowClass";
    pip.Text = "Picture-in-Picture";
    pip.ProcessId = kFirefoxPid;
    pip.ExStyle = kWsExTopmost;
    EXPECT_EQ(browsers.GetBrowserKind(desktop.AddWindow(pip)), bkNone);
}

TEST_F(TodaysBrowsersTest, TheScanTracksTheBrowserWindowsAmongTheBrowsersOtherWindows) {
    HWnd chrome = AddWindow(kChromePid, "Chrome_WidgetWin_1", "Chrome page - Google Chrome");
    HWnd edge =
        AddWindow(kEdgePid, "Chrome_WidgetWin_1", "Edge page - Work - Microsoft\u200b Edge");
    HWnd firefox = AddWindow(kFirefoxPid, "MozillaWindowClass", "Fox page \u2014 Mozilla Firefox");
    for (int i = 0; i < 20; ++i) {
        sim::TWindowSpec menu;
        menu.Class = "Chrome_WidgetWin_2";
        menu.Text = "Menu - Google Chrome";
        menu.ProcessId = kChromePid;
        menu.Owner = chrome;
        menu.Style = kWsPopup;
        menu.ExStyle = kWsExToolWindow;
        desktop.AddWindow(menu);
    }
    desktop.SetVisible(AddWindow(kChromePid, "Chrome_WidgetWin_0", "", {0, 0, 0, 0}), false);
    desktop.SetVisible(AddWindow(kEdgePid, "Chrome_WidgetWin_0", "", {0, 0, 0, 0}), false);
    browsers.ScanBrowserWindows(1);
    EXPECT_EQ(TrackedWnds(), (std::vector<HWnd>{chrome, edge, firefox}));
    for (int32_t i = 0; i < browsers.Count(); ++i) {
        // No address bar to find, and none that counts as hidden: only the shape is a pop-up's.
        EXPECT_EQ(browsers.Items(i).EditWnd, 0u);
        EXPECT_FALSE(browsers.Items(i).IsAddressBarHidden());
        EXPECT_FALSE(browsers.Items(i).LooksLikePopup());
    }

    // A tracked window stays tracked while it lives, whatever its title says later.
    desktop.SetText(chrome, "Renamed");
    desktop.ResetCalls();
    browsers.ScanBrowserWindows(2);
    EXPECT_EQ(TrackedWnds(), (std::vector<HWnd>{chrome, edge, firefox}));
    EXPECT_EQ(desktop.Calls().WindowText, 0u);  // the menus are turned away before their titles

    // A narrow window of today's browsers has the pop-up shape.
    HWnd narrow = AddWindow(kEdgePid, "Chrome_WidgetWin_1", "Ad - Work - Microsoft\u200b Edge",
                            {0, 0, 240, 400});
    browsers.ScanBrowserWindows(3);
    ASSERT_EQ(browsers.IndexOfWnd(narrow), 3);
    EXPECT_TRUE(browsers.Items(3).LooksLikePopup());
}

TEST_F(TodaysBrowsersTest, AMenuInTheForegroundMakesItsBrowserWindowActive) {
    HWnd chrome = AddWindow(kChromePid, "Chrome_WidgetWin_1", "Page - Google Chrome");
    sim::TWindowSpec menu;
    menu.Class = "Chrome_WidgetWin_2";
    menu.ProcessId = kChromePid;
    menu.Owner = chrome;
    menu.Style = kWsPopup;
    menu.ExStyle = kWsExToolWindow;
    desktop.SetForeground(desktop.AddWindow(menu));
    browsers.ScanBrowserWindows(1);
    EXPECT_EQ(browsers.ActiveWnd(), chrome);
    EXPECT_EQ(browsers.ActiveKind(), bkChrome);
    EXPECT_EQ(browsers.GetActiveEditWnd(), 0u);
}

TEST(TodaysBrowsersTitleTest, CutsEachBrowsersSuffix) {
    struct Case {
        TBrowserKind kind;
        const char* caption;
        const char* title;
    } cases[] = {
        {bkChrome, "News - Google Chrome", "News"},
        {bkChrome, "A - B - Google Chrome", "A - B"},
        {bkChrome, "Build - Chromium", "Build"},
        {bkChrome, "  Spaced \t - Google Chrome", "Spaced"},
        {bkChrome, "Page - Netscape - Google Chrome", "Page - Netscape"},  // no old rule
        {bkChrome, " - Google Chrome", "D"},
        {bkChrome, "Google Chrome", "Google Chrome"},  // no suffix: only trimmed
        {bkChrome, "Mail ", "Mail"},
        {bkEdge, "Inbox - Personal - Microsoft\u200b Edge", "Inbox"},
        {bkEdge, "A - B - Work - Microsoft\u200b Edge", "A - B"},
        {bkEdge, "New InPrivate tab - [InPrivate] - Microsoft\u200b Edge", "New InPrivate tab"},
        {bkEdge, "Inbox and 3 more pages - Personal - Microsoft\u200b Edge", "Inbox"},
        {bkEdge, "Inbox and 1 more page - Personal - Microsoft\u200b Edge", "Inbox"},
        {bkEdge, "Sand and more pages - Personal - Microsoft\u200b Edge", "Sand and more pages"},
        {bkEdge, "Inbox - Personal - Microsoft Edge", "Inbox"},
        {bkEdge, "Inbox - Microsoft\u200b Edge", "Inbox"},
        {bkEdge, "Inbox - Personal", "Inbox - Personal"},
        {bkBrave, "Page - Brave", "Page"},
        {bkBrave, "Task Manager - Brave", "Task Manager"},
        {bkFirefox, "Page \u2014 Mozilla Firefox", "Page"},
        {bkFirefox, "A - B \u2014 Mozilla Firefox", "A - B"},
        {bkFirefox, "Page \u2014 Mozilla Firefox Private Browsing", "Page"},
        {bkFirefox, "Page - Mozilla Firefox", "Page"},
        {bkFirefox, "Mozilla Firefox", "Mozilla Firefox"},
        {bkFirefox, "Page \u2014 Mozilla Firefox \u2014 Mozilla Firefox",
         "Page \u2014 Mozilla Firefox"},
        {bkVivaldi, "Page - Vivaldi", "Page"},
        {bkOperaChromium, "Page - Opera", "Page"},
        // Titles in every script, cut by the same suffixes; nothing of the page's own is lost.
        {bkChrome, "Новости дня - Google Chrome", "Новости дня"},
        {bkChrome, "(3) Inbox \U0001F4EC - Google Chrome", "(3) Inbox \U0001F4EC"},
        {bkEdge, "收件箱 - 工作 - Microsoft\u200b Edge", "收件箱"},
        {bkEdge, "Ειδήσεις and 2 more pages - Personal - Microsoft\u200b Edge", "Ειδήσεις"},
        {bkFirefox, "الأخبار \u2014 Mozilla Firefox", "الأخبار"},
        {bkFirefox, "समाचार - हिंदी \u2014 Mozilla Firefox", "समाचार - हिंदी"},
        {bkBrave, "\u00a0Página\u00a0 - Brave", "\u00a0Página\u00a0"},  // only ASCII blanks trimmed
        // Edge's name read the old way, with "?" for the zero-width space, is not Edge's name.
        {bkEdge, "Inbox - Microsoft? Edge", "Inbox - Microsoft? Edge"},
        // The old browsers keep the old rule.
        {bkExplorer, "Welcome - Microsoft Internet Explorer", "Welcome"},
        {bkExplorer, "Добро пожаловать - Microsoft Internet Explorer", "Добро пожаловать"},
        {bkOpera, "Page - Netscape", "Page"},
        {bkExplorer, "News - Google Chrome", "News - Google Chrome"},
    };
    sim::TSimDesktop desktop;
    HWnd wnd = desktop.AddTopLevel(1, "Chrome_WidgetWin_1");
    for (const Case& c : cases) {
        desktop.SetText(wnd, c.caption);
        EXPECT_EQ(ReadTitle(desktop, wnd, c.kind, "D"), c.title)
            << int{c.kind} << " \"" << c.caption << '"';
    }
}

TEST(TodaysBrowsersTableTest, EveryKindHasItsRowAndTheOldValuesStay) {
    EXPECT_EQ(int{bkExplorer}, 0);
    EXPECT_EQ(int{bkOpera}, 1);
    EXPECT_EQ(int{bkNetscape}, 2);
    EXPECT_EQ(int{bkNone}, 3);
    EXPECT_EQ(BrowserRowOf(bkNone), nullptr);
    for (TBrowserKind kind : {bkChrome, bkEdge, bkBrave, bkFirefox, bkVivaldi, bkOperaChromium}) {
        const TBrowserRow* row = BrowserRowOf(kind);
        ASSERT_NE(row, nullptr) << int{kind};
        EXPECT_FALSE(row->Suffixes.empty()) << int{kind};
        EXPECT_TRUE(IsTodaysBrowser(kind));
        EXPECT_TRUE(JudgedWithoutAddress(kind));
    }
    for (TBrowserKind kind : {bkExplorer, bkOpera, bkNetscape, bkNone})
        EXPECT_FALSE(IsTodaysBrowser(kind));
}

}  // namespace
}  // namespace vellomar
