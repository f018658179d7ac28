#include "support/text_format.h"

#include <stdexcept>

namespace vellomar {

namespace {

// Our patterns ask for a few columns at most; anything wider is a broken pattern, refused
// before the number can overflow or the output grow without bound.
constexpr int kMaxFieldSize = 1024;

// Reads the digits at pattern[i] into value, refusing a number above kMaxFieldSize.
void ReadFieldSize(std::string_view pattern, size_t& i, int& value) {
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
        value = value * 10 + (pattern[i++] - '0');
        if (value > kMaxFieldSize)
            throw std::logic_error("format width or precision too large");
    }
}

void AppendUnsigned(std::string& digits, uint32_t value, unsigned base) {
    static const char kDigits[] = "0123456789ABCDEF";
    char buffer[16];
    int n = 0;
    do {
        buffer[n++] = kDigits[value % base];
        value /= base;
    } while (value != 0);
    while (n > 0)
        digits.push_back(buffer[--n]);
}

void AppendPadded(std::string& out, std::string_view body, bool negative, int width,
                  int precision) {
    int length = static_cast<int>(body.size());
    int zeros = precision > length ? precision - length : 0;
    int total = zeros + length + (negative ? 1 : 0);
    if (width > total)
        out.append(static_cast<size_t>(width - total), ' ');
    if (negative)
        out.push_back('-');
    out.append(static_cast<size_t>(zeros), '0');
    out.append(body);
}

}  // namespace

void FormatTo(std::string& out, std::string_view pattern, std::initializer_list<FmtArg> args) {
    FormatTo(out, pattern, args.begin(), args.end());
}

void FormatTo(std::string& out, std::string_view pattern, const FmtArg* next, const FmtArg* end) {
    size_t i = 0;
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
        int width = 0;
        ReadFieldSize(pattern, i, width);
        int precision = -1;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            precision = 0;
            ReadFieldSize(pattern, i, precision);
        }
        if (i >= pattern.size())
            throw std::logic_error("format pattern ends inside a conversion");
        char conversion = pattern[i++];
        if (next == end)
            throw std::logic_error("format pattern has more conversions than arguments");
        const FmtArg& arg = *next++;
        std::string digits;
        switch (conversion) {
            case 'd':
            case 'u':
            case 'x': {
                if (arg.kind() != FmtArg::Kind::Number)
                    throw std::logic_error("format conversion needs a number");
                int32_t value = arg.number();
                bool negative = conversion == 'd' && value < 0;
                uint32_t magnitude =
                    negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
                AppendUnsigned(digits, magnitude, conversion == 'x' ? 16 : 10);
                AppendPadded(out, digits, negative, width, precision);
                break;
            }
            case 's': {
                if (arg.kind() != FmtArg::Kind::Text)
                    throw std::logic_error("format conversion needs a text");
                std::string_view text = arg.text();
                if (precision >= 0 && static_cast<size_t>(precision) < text.size())
                    text = text.substr(0, static_cast<size_t>(precision));
                if (width > static_cast<int>(text.size()))
                    out.append(static_cast<size_t>(width) - text.size(), ' ');
                out.append(text);
                break;
            }
            default:
                throw std::logic_error("unknown format conversion");
        }
    }
    if (next != end)
        throw std::logic_error("format pattern has fewer conversions than arguments");
}

std::string Format(std::string_view pattern, std::initializer_list<FmtArg> args) {
    std::string out;
    out.reserve(pattern.size() + 32);
    FormatTo(out, pattern, args);
    return out;
}

bool PatternConversions(std::string_view pattern, std::vector<std::string>& conversions) {
    conversions.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        const size_t start = i++;
        if (i < pattern.size() && pattern[i] == '%')
            continue;
        while (i < pattern.size() &&
               ((pattern[i] >= '0' && pattern[i] <= '9') || pattern[i] == '.'))
            ++i;
        if (i >= pattern.size() ||
            std::string_view("duxs").find(pattern[i]) == std::string_view::npos)
            return false;
        conversions.emplace_back(pattern.substr(start, i + 1 - start));
    }
    return true;
}

std::string HexText(uint32_t value) {
    std::string out;
    AppendUnsigned(out, value, 16);
    return out;
}

namespace {

size_t CharCount(std::string_view text) {
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

std::string WrapLines(std::string_view text, size_t width) {
    std::string out;
    out.reserve(text.size() + text.size() / (width + 1) + 1);
    size_t lineChars = 0;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find_first_of(" \n", begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(begin, end - begin);
        const size_t chars = CharCount(word);
        if (lineChars > 0 && lineChars + 1 + chars > width) {
            out.push_back('\n');
            lineChars = 0;
        } else if (begin > 0 && text[begin - 1] == ' ') {
            out.push_back(' ');
            ++lineChars;
        }
        out.append(word);
        lineChars += chars;
        if (end < text.size() && text[end] == '\n') {
            out.push_back('\n');
            lineChars = 0;
        }
        begin = end + 1;
    }
    return out;
}

}  // namespace vellomar
