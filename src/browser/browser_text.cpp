#include "browser/browser_text.h"

#include <algorithm>

#include "support/ascii.h"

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
    if (parentWnd == 0)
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
    if (scratch.size() > kMaxURLLength)
        scratch.resize(kMaxURLLength);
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
    Trim(caption);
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
