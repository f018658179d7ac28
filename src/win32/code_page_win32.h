#pragma once
// The system's ANSI code page, in which earlier copies of the program wrote their lists.
#include "support/code_page.h"

namespace vellomar::win32 {

class TWin32AnsiCodePage : public TAnsiCodePage {
public:
    void ToUtf8(std::string_view text, std::string& out) const override;
    bool FromUtf8(std::string_view text, std::string& out) const override;
};

}  // namespace vellomar::win32
