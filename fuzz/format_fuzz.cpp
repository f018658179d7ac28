// Format with any pattern and arguments against a slow formatter written from its rules: the
// same text, or both refuse the pattern. A refusal is std::logic_error and nothing else.
// Input: the pattern, then up to six arguments, each after a zero byte: "s" and a text, or a
// decimal number (its low 32 bits; 0 when it is not one).
#include <cstddef>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "split_input.h"
#include "support/text_format.h"

using namespace vellomar;

namespace {

constexpr size_t kMaxField = 1024;

struct Arg {
    bool IsText = false;
    int32_t Number = 0;
    std::string Text;
};

std::string Digits(uint64_t value, unsigned base) {
    std::string out;
    do {
        out.insert(out.begin(), "0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value != 0);
    return out;
}

// nullopt where the pattern does not fit its arguments or asks for too wide a field.
std::optional<std::string> ReferenceFormat(const std::string& pattern,
                                           const std::vector<Arg>& args) {
    std::string out;
    size_t used = 0;
    size_t i = 0;
    // Digits as a string, so that no count can overflow: too many digits is too wide.
    auto field = [&](size_t& value) {
        std::string digits;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9')
            digits.push_back(pattern[i++]);
        while (digits.size() > 1 && digits[0] == '0')
            digits.erase(0, 1);
        if (digits.size() > 4)
            return false;
        value = digits.empty() ? 0 : std::stoul(digits);
        return value <= kMaxField;
    };
    while (i < pattern.size()) {
        char c = pattern[i++];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i < pattern.size() && pattern[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        size_t width = 0;
        size_t precision = 0;
        bool hasPrecision = false;
        if (!field(width))
            return std::nullopt;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            hasPrecision = true;
            if (!field(precision))
                return std::nullopt;
        }
        if (i >= pattern.size() || used == args.size())
            return std::nullopt;
        char conversion = pattern[i++];
        const Arg& arg = args[used++];
        std::string body;
        if (conversion == 's') {
            if (!arg.IsText)
                return std::nullopt;
            body = hasPrecision ? arg.Text.substr(0, precision) : arg.Text;
        } else if (conversion == 'd' || conversion == 'u' || conversion == 'x') {
            if (arg.IsText)
                return std::nullopt;
            std::string sign;
            std::string digits;
            if (conversion == 'd') {
                int64_t v = arg.Number;
                if (v < 0)
                    sign = "-";
                digits = Digits(static_cast<uint64_t>(v < 0 ? -v : v), 10);
            } else {
                digits = Digits(static_cast<uint32_t>(arg.Number), conversion == 'x' ? 16 : 10);
            }
            if (hasPrecision && digits.size() < precision)
                digits.insert(0, precision - digits.size(), '0');
            body = sign + digits;
        } else {
            return std::nullopt;
        }
        if (body.size() < width)
            body.insert(0, width - body.size(), ' ');
        out += body;
    }
    if (used != args.size())
        return std::nullopt;
    return out;
}

FmtArg ToFmtArg(const Arg& arg) {
    if (arg.IsText)
        return FmtArg(arg.Text);
    return FmtArg(arg.Number);
}

// The formatter takes a list fixed at the call, as in the program; one call per count.
void Call(std::string& out, const std::string& pattern, const std::vector<Arg>& a) {
    switch (a.size()) {
        case 0:
            return FormatTo(out, pattern, {});
        case 1:
            return FormatTo(out, pattern, {ToFmtArg(a[0])});
        case 2:
            return FormatTo(out, pattern, {ToFmtArg(a[0]), ToFmtArg(a[1])});
        case 3:
            return FormatTo(out, pattern, {ToFmtArg(a[0]), ToFmtArg(a[1]), ToFmtArg(a[2])});
        case 4:
            return FormatTo(out, pattern,
                            {ToFmtArg(a[0]), ToFmtArg(a[1]), ToFmtArg(a[2]), ToFmtArg(a[3])});
        case 5:
            return FormatTo(
                out, pattern,
                {ToFmtArg(a[0]), ToFmtArg(a[1]), ToFmtArg(a[2]), ToFmtArg(a[3]), ToFmtArg(a[4])});
        default:
            return FormatTo(out, pattern,
                            {ToFmtArg(a[0]), ToFmtArg(a[1]), ToFmtArg(a[2]), ToFmtArg(a[3]),
                             ToFmtArg(a[4]), ToFmtArg(a[5])});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = vellomar::fuzz::SplitInput(
        std::string_view(reinterpret_cast<const char*>(data), size), '\0', 7);
    std::string pattern = pieces[0];
    std::vector<Arg> args;
    for (size_t n = 1; n < pieces.size(); ++n) {
        const std::string& piece = pieces[n];
        Arg arg;
        arg.IsText = !piece.empty() && piece[0] == 's';
        if (arg.IsText) {
            arg.Text = piece.substr(1);
        } else {
            int64_t number = 0;
            std::from_chars(piece.data(), piece.data() + piece.size(), number);
            arg.Number = static_cast<int32_t>(static_cast<uint32_t>(number));
        }
        args.push_back(arg);
    }

    std::optional<std::string> expected = ReferenceFormat(pattern, args);
    std::string out = "head:";
    bool refused = false;
    try {
        Call(out, pattern, args);
    } catch (const std::logic_error&) {
        refused = true;
    }
    FUZZ_CHECK(refused == !expected.has_value());
    if (!refused)
        FUZZ_CHECK(out == "head:" + *expected);

    if (!args.empty() && !args[0].IsText) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(args[0].Number));
        FUZZ_CHECK(HexText(static_cast<uint32_t>(args[0].Number)) == hex);
    }
    return 0;
}
