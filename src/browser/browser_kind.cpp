#include "browser/browser_kind.h"

#include <array>

namespace vellomar {

namespace {

using namespace std::string_view_literals;

// Titles in UTF-8, as the wide read gives them. Chromium's browsers end their titles with
// " - " and the product's name; Edge puts a zero-width space (U+200B) inside its name, and the
// profile before it. Firefox uses an em dash (U+2014); older versions used a hyphen.
constexpr std::array kChromeSuffixes = {" - Google Chrome"sv, " - Chromium"sv};
constexpr std::array kEdgeSuffixes = {" - Microsoft\u200b Edge"sv, " - Microsoft Edge"sv};
constexpr std::array kBraveSuffixes = {" - Brave"sv};
constexpr std::array kFirefoxSuffixes = {
    " \u2014 Mozilla Firefox"sv, " \u2014 Mozilla Firefox Private Browsing"sv,
    " - Mozilla Firefox"sv, " - Mozilla Firefox Private Browsing"sv};
// Not confirmed from the browsers' sources: the product's name after " - ", as the others.
constexpr std::array kVivaldiSuffixes = {" - Vivaldi"sv};
constexpr std::array kOperaSuffixes = {" - Opera"sv};

// Every window a Chromium browser creates has a class "Chrome_WidgetWin_<n>", and so do those
// of every other program built on Chromium: the executable tells them apart.
constexpr std::string_view kChromiumClass = "CHROME_WIDGETWIN_";

const std::array<TBrowserRow, 10> kTable = {{
    {bkExplorer, "IEXPLORE.EXE", "IEFRAME", false, {}, false},
    {bkExplorer, "IEXPLORE.EXE", "CABINETWCLASS", false, {}, false},
    {bkOpera, "OPERA.EXE", "BLDOPERA", false, {}, false},
    {bkNetscape, "NETSCAPE.EXE", "AFX", true, {}, false},
    {bkChrome, "CHROME.EXE", kChromiumClass, true, kChromeSuffixes, false},
    {bkEdge, "MSEDGE.EXE", kChromiumClass, true, kEdgeSuffixes, true},
    {bkBrave, "BRAVE.EXE", kChromiumClass, true, kBraveSuffixes, false},
    {bkFirefox, "FIREFOX.EXE", "MOZILLAWINDOWCLASS", false, kFirefoxSuffixes, false},
    {bkVivaldi, "VIVALDI.EXE", kChromiumClass, true, kVivaldiSuffixes, false},
    {bkOperaChromium, "OPERA.EXE", kChromiumClass, true, kOperaSuffixes, false},
}};

}  // namespace

std::span<const TBrowserRow> BrowserTable() {
    return kTable;
}

const TBrowserRow* BrowserRowOf(TBrowserKind kind) {
    if (kind == bkNone)
        return nullptr;
    for (const TBrowserRow& row : BrowserTable())
        if (row.Kind == kind)
            return &row;
    return nullptr;
}

}  // namespace vellomar
