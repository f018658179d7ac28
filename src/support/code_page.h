#pragma once
// Texts in the system's ANSI code page, as the lists of earlier versions hold them. The
// start-up code installs the system's own code page; without one (tests, Linux), code page
// 1252, Western Windows' own, is used.
#include <string>
#include <string_view>

namespace vellomar {

class TAnsiCodePage {
public:
    virtual ~TAnsiCodePage() = default;
    // out = text read as this code page, in UTF-8. Every byte becomes a character; none is lost.
    virtual void ToUtf8(std::string_view text, std::string& out) const = 0;
    // out = text (valid UTF-8) in this code page; false, with out unspecified, when some
    // character of text has no place in it.
    virtual bool FromUtf8(std::string_view text, std::string& out) const = 0;
};

// Windows code page 1252. Its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as
// the control characters of the same number, as Windows reads them, and are written back so.
class TCodePage1252 : public TAnsiCodePage {
public:
    void ToUtf8(std::string_view text, std::string& out) const override;
    bool FromUtf8(std::string_view text, std::string& out) const override;
};

// The installed code page, or null.
extern TAnsiCodePage* AnsiCodePage;
// The installed code page, else code page 1252.
const TAnsiCodePage& Ansi();

}  // namespace vellomar
