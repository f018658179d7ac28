#pragma once
// Texts inside the program are UTF-8; Windows hands out UTF-16. These conversions are the one
// place where the two meet. Both directions are total: what cannot be converted (an unpaired
// surrogate in a window title, a stray byte in a file) becomes U+FFFD, never a crash, never a
// silent drop, so every text that reaches a list or a mask is valid UTF-8.
#include <string>
#include <string_view>

namespace vellomar {

inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// out = text as UTF-8. out's storage is reused, so a steady caller allocates nothing.
void AssignUtf8FromUtf16(std::u16string_view text, std::string& out);
std::string Utf8FromUtf16(std::u16string_view text);

// out = text as UTF-16; invalid UTF-8 sequences become U+FFFD each.
void AssignUtf16FromUtf8(std::string_view text, std::u16string& out);
std::u16string Utf16FromUtf8(std::string_view text);

// The largest character boundary at or before pos (text.size() when pos is past the end): a
// cut there never splits a character of valid text.
size_t Utf8Boundary(std::string_view text, size_t pos);
// Cuts text after its first maxChars characters (code points); shorter text stays as it is.
void TruncateUtf8(std::string& text, size_t maxChars);

bool IsValidUtf8(std::string_view text);
// text with every invalid UTF-8 sequence replaced by U+FFFD (text itself when it is valid).
std::string ValidUtf8(std::string_view text);

// The bytes of the character at text[at] when it is one that a title or an address must not
// carry into the lists or the log, 0 for any other: a control character (C0, DEL, C1), the
// line and paragraph separators U+2028 and U+2029, and the marks that reorder the text shown
// around them (the bidi embeddings, overrides and isolates U+202A-U+202E, U+2066-U+2069, and
// LRM, RLM, ALM), with which a page could make an entry read as another.
size_t UnsafeCharLength(std::string_view text, size_t at);
// Each such character of text becomes one blank; the rest stays as it is.
void BlankUnsafeChars(std::string& text);

}  // namespace vellomar
