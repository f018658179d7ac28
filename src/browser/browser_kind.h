#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace vellomar {

// Which browser owns a window. One byte, values fixed: the browsers of today come after bkNone
// so that the first four keep their values.
enum TBrowserKind : uint8_t {
    bkExplorer = 0,
    bkOpera = 1,
    bkNetscape = 2,
    bkNone = 3,
    bkChrome = 4,  // Google Chrome and Chromium builds
    bkEdge = 5,
    bkBrave = 6,
    bkFirefox = 7,
    bkVivaldi = 8,
    bkOperaChromium = 9,  // Opera since it is built on Chromium; its old MDI frame is bkOpera
};

// How deep below a window of this kind its address-bar edit control is searched: Opera's
// documents hold it close, the other browsers bury it in their tool bars.
constexpr int32_t EditSearchDepth(TBrowserKind kind) {
    return kind == bkOpera ? 3 : 5;
}

// Today's browsers draw their address bar themselves: there is no edit control to find or
// read, so their address comes from a TAddressReader and their windows are told apart from the
// browser's other windows by the window conditions and the title suffix of their row.
constexpr bool IsTodaysBrowser(TBrowserKind kind) {
    return kind > bkNone && kind <= bkOperaChromium;
}

// Windows that the verdict judges even with an empty address: Opera's documents (their address
// bar may be missing) and today's browsers (web apps have no address field, and a reader may
// find none or be switched off).
constexpr bool JudgedWithoutAddress(TBrowserKind kind) {
    return kind == bkOpera || IsTodaysBrowser(kind);
}

// One way a browser shows itself on the desktop. A browser is one row or a few; the
// identification and the title cut read this table and have no branch per browser.
struct TBrowserRow {
    TBrowserKind Kind;
    std::string_view ExeName;  // the executable's file name, upper-case
    std::string_view Class;    // the window class, upper-case
    bool ClassIsPrefix;        // Class is the beginning of the class name, not all of it
    // The endings of a browser window's title, the browser's own name that the title cut takes
    // off. Empty for the old browsers: their windows need no more than executable and class,
    // and their titles are cut by the old rule.
    std::span<const std::string_view> Suffixes;
    // Before the suffix comes one more " - " piece that is not the page's: Edge's profile name
    // (or "[InPrivate]").
    bool ProfileSegment;
};

// Every row, the old browsers first.
std::span<const TBrowserRow> BrowserTable();
// The first row of a kind; nullptr for bkNone or a value outside the enumeration.
const TBrowserRow* BrowserRowOf(TBrowserKind kind);

}  // namespace vellomar
