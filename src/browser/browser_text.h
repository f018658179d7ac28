#pragma once
// Finding and reading what describes a browser window: its address-bar edit control, the
// address in it, and its title without the browser's own name. No state of their own.
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/browser_kind.h"
#include "browser/desktop.h"

namespace vellomar {

// The longest address ReadURL gives: the read's room less the terminating zero.
constexpr size_t kMaxURLLength = kTextReadRoom - 1;

// The address-bar edit control below parentWnd, depth first, topmost child first; 0 when none
// is found (and always for parentWnd 0). An "EDIT" counts only at depth <= 1; Opera searches
// only through "#32770" and "COMBOBOX" windows, Explorer and Netscape through every child,
// bkNone not at all. Callers pass EditSearchDepth(kind).
HWnd FindEditWnd(TDesktop& desktop, HWnd parentWnd, TBrowserKind kind, int32_t depth);

// The text of an edit control: '' when it does not answer (0, vanished, hung or slow: one
// read, at most 250 ms); defaultText when it answers with nothing; otherwise the text with its
// control characters, separators and bidi marks blanked (BlankUnsafeChars), at most
// kMaxURLLength characters.
std::string ReadURL(TDesktop& desktop, HWnd editWnd, std::string_view defaultText);

// The caption of wnd with a trailing " - ... Netscape/Explorer ..." piece cut off, trimmed;
// defaultText when that comes out empty.
std::string ReadTitle(TDesktop& desktop, HWnd wnd, std::string_view defaultText);
// The same for a window of kind: today's browsers lose their suffix (NormalizeTitle below).
std::string ReadTitle(TDesktop& desktop, HWnd wnd, TBrowserKind kind, std::string_view defaultText);

// The same reads for the hot paths: url / title hold the default on entry and the result on
// return; scratch is the caller's reused buffer, so a steady state allocates nothing.
void ReadURLInto(TDesktop& desktop, HWnd editWnd, std::string& url, std::string& scratch);
void ReadTitleInto(TDesktop& desktop, HWnd wnd, std::string& title, std::string& scratch);
void ReadTitleInto(TDesktop& desktop, HWnd wnd, TBrowserKind kind, std::string& title,
                   std::string& scratch);

// The title cut applied to a caption already read (the caption is changed in place; an empty
// result means the caller's default applies). Control characters, separators and bidi marks
// become blanks (BlankUnsafeChars), so that a title matches the record made from it and reads
// in the lists and the log as it is.
void NormalizeTitle(std::string& caption);
// The title cut of a window of kind. Today's browsers: the row's suffix goes (with Edge, also
// the profile piece before it and the " and N more pages" of a window with several tabs), then
// the blanks at both ends; a title without the suffix is only trimmed. Other kinds: as above.
void NormalizeTitle(std::string& caption, TBrowserKind kind);

// The length of the row's suffix that title ends with; 0 when it ends with none of them.
size_t TitleSuffixOf(std::string_view title, const TBrowserRow& row);

}  // namespace vellomar
