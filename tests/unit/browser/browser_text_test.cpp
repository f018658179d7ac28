#include "browser/browser_text.h"

#include <gtest/gtest.h>

#include "browser_fixture.h"
#include "unsafe_chars.h"

namespace vellomar {
namespace {

using test::BrowserDesktop;

TEST(ReadTitleTest, CutsTheBrowsersNameOffTheEnd) {
    struct Case {
        const char* caption;
        const char* title;
    } cases[] = {
        {"Welcome - Microsoft Internet Explorer", "Welcome"},
        {"News - Netscape 6", "News"},
        {"A - B - Microsoft Internet Explorer", "A - B"},
        {"Foo-Bar - Netscape", "Foo-Bar"},
        {"Page - explorer", "Page"},
        {"Page -Netscape", "Page"},
        {"Page - NETSCAPE Communicator", "Page"},
        {"Explorer - Start page", "Explorer - Start page"},  // only the last piece counts
        {"Netscape", "Netscape"},                            // one word: nothing is cut
        {"- Microsoft Internet Explorer", "- Microsoft Internet Explorer"},
        // Three words; field 3 is " Bar ", which names no browser.
        {"Foo -- Bar - Microsoft Internet Explorer", "Foo -- Bar - Microsoft Internet Explorer"},
        // Two words; field 2 is " Netscape ", so its 10 characters and one more go.
        {"Page - Netscape -", "Page -"},
        {"  Plain title \t", "Plain title"},
        {"   ", "D"},
        {"", "D"},
        {"\xE9t\xE9 - Netscape", "\xE9t\xE9"},  // bytes above 127 are text, not blanks
    };
    sim::TSimDesktop desktop;
    HWnd wnd = desktop.AddTopLevel(1, "IEFrame");
    for (const Case& c : cases) {
        desktop.SetText(wnd, c.caption);
        EXPECT_EQ(ReadTitle(desktop, wnd, "D"), c.title) << '"' << c.caption << '"';
    }
}

TEST(ReadTitleTest, AVanishedWindowGivesTheDefaultAndTheIntoFormKeepsTheOldTitle) {
    sim::TSimDesktop desktop;
    HWnd wnd = desktop.AddTopLevel(1, "IEFrame", "Old - Netscape");
    std::string title = "Before";
    std::string scratch;
    ReadTitleInto(desktop, wnd, title, scratch);
    EXPECT_EQ(title, "Old");
    desktop.RemoveWindow(wnd);
    EXPECT_EQ(ReadTitle(desktop, wnd, "D"), "D");
    ReadTitleInto(desktop, wnd, title, scratch);
    EXPECT_EQ(title, "Old");
}

TEST(ReadURLTest, GivesTheTextUnchangedTheDefaultWhenEmptyAndNothingWhenNoAnswer) {
    sim::TSimDesktop desktop;
    HWnd top = desktop.AddTopLevel(1, "IEFrame");
    HWnd edit = desktop.AddChild(top, "Edit", "  http://blanks/  ");
    EXPECT_EQ(ReadURL(desktop, edit, "D"), "  http://blanks/  ");

    desktop.SetText(edit, "");
    EXPECT_EQ(ReadURL(desktop, edit, "D"), "D");

    desktop.SetText(edit, std::string(300, 'u'));
    EXPECT_EQ(ReadURL(desktop, edit, "D"), std::string(254, 'u'));

    desktop.SetText(edit, "http://x/");
    desktop.SetTextRead(edit, sim::TTextRead::Fails);
    EXPECT_EQ(ReadURL(desktop, edit, "D"), "");

    desktop.RemoveWindow(edit);
    EXPECT_EQ(ReadURL(desktop, edit, "D"), "");

    desktop.ResetCalls();
    EXPECT_EQ(ReadURL(desktop, 0, "D"), "");
    EXPECT_EQ(desktop.Calls().Total(), 0u);  // no edit control: nothing to ask
}

// A window's title and address reach the lists and the log with the same characters blanked
// as a tab's: no control, separator or bidi mark of a page's choosing.
TEST(ReadTitleTest, TitlesAndAddressesLoseUnsafeCharacters) {
    sim::TSimDesktop desktop;
    HWnd old = desktop.AddTopLevel(1, "IEFrame");
    HWnd edit = desktop.AddChild(old, "Edit");
    HWnd today = desktop.AddTopLevel(2, "Chrome_WidgetWin_1");
    for (const test::TCharCase& c : test::UnsafeCharCases()) {
        SCOPED_TRACE(c.name);
        if (c.utf8 == std::string(1, '\0'))
            continue;  // a caption ends at its first NUL
        desktop.SetText(old, "a" + c.utf8 + "b - Netscape");
        EXPECT_EQ(ReadTitle(desktop, old, "D"), test::Cleaned(c));
        desktop.SetText(today, "a" + c.utf8 + "b - Google Chrome");
        EXPECT_EQ(ReadTitle(desktop, today, bkChrome, "D"), test::Cleaned(c));
        desktop.SetText(edit, "a" + c.utf8 + "b");
        EXPECT_EQ(ReadURL(desktop, edit, "D"), test::Cleaned(c));
    }
}

TEST(ReadURLTest, AHungEditCostsOneTimedOutReadAndReadsAsEmpty) {
    sim::TSimDesktop desktop;
    HWnd top = desktop.AddTopLevel(1, "IEFrame");
    HWnd edit = desktop.AddChild(top, "Edit", "http://hung/");
    desktop.SetTextRead(edit, sim::TTextRead::Hangs);

    std::string url = "http://before/";
    std::string scratch;
    ReadURLInto(desktop, edit, url, scratch);
    EXPECT_EQ(url, "");
    EXPECT_EQ(desktop.Calls().ReadTextTimeout, 1u);
    EXPECT_EQ(desktop.SimulatedWaitMs(), kTextReadTimeoutMs);
    EXPECT_EQ(kTextReadTimeoutMs, 250u);
}

struct FindEditTest : BrowserDesktop {};

TEST_F(FindEditTest, FindsTheEditOnlyAtTheLevelsItsKindAllows) {
    struct Case {
        TBrowserKind kind;
        int level;        // of the edit, direct children being level 1
        const char* via;  // the class of the windows on the way
        bool found;
    } cases[] = {
        {bkExplorer, 1, "WorkerW", false}, {bkExplorer, 4, "WorkerW", false},
        {bkExplorer, 5, "WorkerW", true},  {bkExplorer, 6, "WorkerW", true},
        {bkExplorer, 7, "WorkerW", false}, {bkNetscape, 4, "AfxWnd", false},
        {bkNetscape, 5, "AfxWnd", true},   {bkNetscape, 6, "AfxWnd", true},
        {bkOpera, 2, "#32770", false},     {bkOpera, 3, "#32770", true},
        {bkOpera, 3, "ComboBox", true},    {bkOpera, 3, "combobox", true},
        {bkOpera, 4, "#32770", true},      {bkOpera, 5, "#32770", false},
        {bkOpera, 3, "Static", false},  // Opera searches only through dialogs and combo boxes
        {bkNone, 1, "WorkerW", false},     {bkNone, 5, "WorkerW", false},
    };
    for (const Case& c : cases) {
        HWnd top = desktop.AddTopLevel(kShellPid, "Frame");
        HWnd edit = AddChain(top, c.level, c.via);
        HWnd result = FindEditWnd(desktop, top, c.kind, EditSearchDepth(c.kind));
        EXPECT_EQ(result, c.found ? edit : 0)
            << "kind " << int(c.kind) << " level " << c.level << " via " << c.via;
    }
}

TEST_F(FindEditTest, GoesDepthFirstFromTheTopmostChildAndTakesTheFirstEditFound) {
    HWnd top = desktop.AddTopLevel(kExplorerPid, "IEFrame");
    // An edit refused for its depth is still searched below.
    HWnd shallowEdit = AddChain(top, 4, "WorkerW", "EDIT");
    HWnd deepEdit = desktop.AddChild(shallowEdit, "edit", "", false);  // hidden, still taken
    HWnd laterEdit = AddChain(top, 5, "ReBarWindow32");
    EXPECT_EQ(FindEditWnd(desktop, top, bkExplorer, 5), deepEdit);

    desktop.RemoveWindow(deepEdit);
    EXPECT_EQ(FindEditWnd(desktop, top, bkExplorer, 5), laterEdit);
}

TEST_F(FindEditTest, FindsNothingBelowNoWindowOrAVanishedOne) {
    HWnd top = AddExplorer();
    desktop.ResetCalls();
    EXPECT_EQ(FindEditWnd(desktop, 0, bkExplorer, 5), 0u);
    EXPECT_EQ(desktop.Calls().Total(), 0u);  // the desktop's own windows are not searched
    EXPECT_EQ(FindEditWnd(desktop, top, bkExplorer, -1), 0u);
    desktop.RemoveWindow(top);
    EXPECT_EQ(FindEditWnd(desktop, top, bkExplorer, 5), 0u);
}

}  // namespace
}  // namespace vellomar
