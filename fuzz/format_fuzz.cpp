// Format with any pattern and arguments against a slow formatter written from its rules: the
// same text, or both refuse the pattern. A refusal is std::logic_error and nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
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
        default:
            return FormatTo(
                out, pattern,
                {ToFmtArg(a[0]), ToFmtArg(a[1]), ToFmtArg(a[2]), ToFmtArg(a[3]), ToFmtArg(a[4])});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<Arg> args(input.ConsumeIntegralInRange<size_t>(0, 5));
    for (Arg& arg : args) {
        arg.IsText = input.ConsumeBool();
        if (arg.IsText)
            arg.Text = input.ConsumeRandomLengthString(64);
        else
            arg.Number = input.ConsumeIntegral<int32_t>();
    }
    std::string pattern = input.ConsumeRemainingBytesAsString();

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
