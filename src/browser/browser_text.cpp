#include "browser/browser_text.h"

#include <algorithm>

#include "support/ascii.h"
#include "support/utf8.h"

namespace vellomar {

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// lower (all lower-case) occurs in text, ignoring the case of text's ASCII letters.
bool ContainsLower(std::string_view text, std::string_view lower) {
    auto it = std::search(text.begin(), text.end(), lower.begin(), lower.end(),
                          [](char a, char b) { return LowerAscii(a) == b; });
    return it != text.end();
}

void Trim(std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    text.erase(end);
    text.erase(0, begin);
}

// Everything runs on the one user-interface thread; the buffer only spares allocations.
thread_local std::string classScratch;

HWnd FindEdit(TDesktop& desktop, HWnd parentWnd, TBrowserKind kind, int32_t depth) {
    if (depth < 0)
        return 0;
    for (HWnd child = desktop.FindChild(parentWnd, 0, nullptr); child != 0;
         child = desktop.FindChild(parentWnd, child, nullptr)) {
        desktop.ClassName(child, classScratch);
        if (depth <= 1 && EqualsUpper(classScratch, "EDIT"))
            return child;
        bool descend = false;
        if (kind == bkOpera)
            descend = EqualsUpper(classScratch, "#32770") || EqualsUpper(classScratch, "COMBOBOX");
        else if (kind == bkExplorer || kind == bkNetscape)
            descend = true;
        if (descend) {
            HWnd found = FindEdit(desktop, child, kind, depth - 1);
            if (found != 0)
                return found;
        }
    }
    return 0;
}

}  // namespace

HWnd FindEditWnd(TDesktop& desktop, HWnd parentWnd, TBrowserKind kind, int32_t depth) {
    // Below "no window" there is nothing; the desktop's own children are not a browser's.
    // Today's browsers draw their address bar themselves: no edit control to look for.
    if (parentWnd == 0 || IsTodaysBrowser(kind))
        return 0;
    return FindEdit(desktop, parentWnd, kind, depth);
}

void ReadURLInto(TDesktop& desktop, HWnd editWnd, std::string& url, std::string& scratch) {
    if (editWnd == 0 || !desktop.ReadTextTimeout(editWnd, scratch)) {
        url.clear();
        return;
    }
    if (scratch.empty())
        return;
    TruncateUtf8(scratch, kMaxURLLength);
    BlankUnsafeChars(scratch);
    url.assign(scratch);
}

std::string ReadURL(TDesktop& desktop, HWnd editWnd, std::string_view defaultText) {
    std::string url(defaultText);
    std::string scratch;
    ReadURLInto(desktop, editWnd, url, scratch);
    return url;
}

void NormalizeTitle(std::string& caption) {
    size_t zero = caption.find('\0');
    if (zero != std::string::npos)
        caption.erase(zero);

    // Words are maximal runs without "-"; fields are the pieces between single "-".
    size_t words = 0;
    bool inWord = false;
    for (char c : caption) {
        if (c == '-') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    if (words > 1) {
        size_t fieldStart = 0;
        for (size_t dashes = 0; dashes + 1 < words; ++dashes)
            fieldStart = caption.find('-', fieldStart) + 1;
        size_t fieldEnd = caption.find('-', fieldStart);
        if (fieldEnd == std::string::npos)
            fieldEnd = caption.size();
        std::string_view field =
            std::string_view(caption).substr(fieldStart, fieldEnd - fieldStart);
        if (ContainsLower(field, "netscape") || ContainsLower(field, "explorer"))
            caption.erase(caption.size() - field.size() - 1);
    }
    BlankUnsafeChars(caption);
    Trim(caption);
}

size_t TitleSuffixOf(std::string_view title, const TBrowserRow& row) {
    for (std::string_view suffix : row.Suffixes)
        if (title.ends_with(suffix))
            return suffix.size();
    return 0;
}

namespace {

// The " and 1 more page" / " and 12 more pages" that Edge shows after the title of a window
// with several tabs; its length, 0 when title does not end so.
size_t MorePagesSuffix(std::string_view title) {
    std::string_view rest = title;
    if (rest.ends_with(" more pages"))
        rest.remove_suffix(11);
    else if (rest.ends_with(" more page"))
        rest.remove_suffix(10);
    else
        return 0;
    size_t digits = 0;
    while (digits < rest.size() && rest[rest.size() - 1 - digits] >= '0' &&
           rest[rest.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0)
        return 0;
    rest.remove_suffix(digits);
    if (!rest.ends_with(" and "))
        return 0;
    rest.remove_suffix(5);
    return title.size() - rest.size();
}

}  // namespace

void NormalizeTitle(std::string& caption, TBrowserKind kind) {
    const TBrowserRow* row = BrowserRowOf(kind);
    if (row == nullptr || row->Suffixes.empty()) {
        NormalizeTitle(caption);
        return;
    }
    size_t zero = caption.find('\0');
    if (zero != std::string::npos)
        caption.erase(zero);
    size_t suffix = TitleSuffixOf(caption, *row);
    if (suffix > 0) {
        caption.erase(caption.size() - suffix);
        if (row->ProfileSegment) {
            size_t profile = caption.rfind(" - ");
            if (profile != std::string::npos)
                caption.erase(profile);
            caption.erase(caption.size() - MorePagesSuffix(caption));
        }
    }
    BlankUnsafeChars(caption);
    Trim(caption);
}

void ReadTitleInto(TDesktop& desktop, HWnd wnd, TBrowserKind kind, std::string& title,
                   std::string& scratch) {
    desktop.WindowText(wnd, scratch);
    NormalizeTitle(scratch, kind);
    if (!scratch.empty())
        title.assign(scratch);
}

std::string ReadTitle(TDesktop& desktop, HWnd wnd, TBrowserKind kind,
                      std::string_view defaultText) {
    std::string title(defaultText);
    std::string scratch;
    ReadTitleInto(desktop, wnd, kind, title, scratch);
    return title;
}

void ReadTitleInto(TDesktop& desktop, HWnd wnd, std::string& title, std::string& scratch) {
    desktop.WindowText(wnd, scratch);
    NormalizeTitle(scratch);
    if (!scratch.empty())
        title.assign(scratch);
}

std::string ReadTitle(TDesktop& desktop, HWnd wnd, std::string_view defaultText) {
    std::string title(defaultText);
    std::string scratch;
    ReadTitleInto(desktop, wnd, title, scratch);
    return title;
}

}  // namespace vellomar
