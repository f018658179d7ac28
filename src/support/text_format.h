#pragma once
// Printf-like formatting for log lines and list texts. The pattern is always a literal of
// ours; arguments (window titles, addresses) are substituted byte for byte and are never
// interpreted, so a "%" inside a title stays a "%".
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

class FmtArg {
public:
    FmtArg(int32_t v) : kind_(Kind::Number), number_(v) {}
    FmtArg(uint32_t v) : kind_(Kind::Number), number_(static_cast<int32_t>(v)) {}
    FmtArg(int64_t v) : kind_(Kind::Number), number_(static_cast<int32_t>(v)) {}
    FmtArg(std::string_view v) : kind_(Kind::Text), text_(v) {}
    FmtArg(const std::string& v) : kind_(Kind::Text), text_(v) {}
    FmtArg(const char* v) : kind_(Kind::Text), text_(v) {}

    enum class Kind { Number, Text };
    Kind kind() const { return kind_; }
    int32_t number() const { return number_; }
    std::string_view text() const { return text_; }

private:
    Kind kind_;
    int32_t number_ = 0;
    std::string_view text_;
};

// Conversions: %d signed decimal, %u unsigned decimal, %x upper-case hexadecimal of the
// 32-bit value, %s text, %% a percent sign. An optional width and ".precision" follow the
// usual rules: numbers are zero-padded to the precision and blank-padded to the width; a
// text is cut to the precision. Width and precision are at most 1024. A pattern that does not
// fit its arguments, or asks for a wider field, is a program error and throws
// std::logic_error.
std::string Format(std::string_view pattern, std::initializer_list<FmtArg> args);

// Appends the result to out, reusing its storage (for the hot paths).
void FormatTo(std::string& out, std::string_view pattern, std::initializer_list<FmtArg> args);
// The same with the arguments [next, end), for a number of them known only at run time.
void FormatTo(std::string& out, std::string_view pattern, const FmtArg* next, const FmtArg* end);

// The conversions of pattern in order, each as written ("%s", "%2.2d"; "%%" is none), or
// false when pattern is no pattern Format takes (a "%" that starts no conversion).
bool PatternConversions(std::string_view pattern, std::vector<std::string>& conversions);

// text with each line longer than width characters broken at blanks into lines of at most
// width characters; a word longer than that keeps a line of its own. The line breaks of text
// stay where they are.
std::string WrapLines(std::string_view text, size_t width);

// A window handle as the log writes it: upper-case hex, no leading zeros.
std::string HexText(uint32_t value);

}  // namespace vellomar
