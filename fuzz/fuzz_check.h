#pragma once
// What the fuzz targets share: a check that stops the run with the failed condition (libFuzzer
// then keeps the input), and the reference rules several targets compare against.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::fuzz {

[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

// A decimal number as the program reads one: blanks (only ' '), an optional sign, one or more
// digits to the end, and a value within 32 bits. Written from the rule on digit strings, with
// no arithmetic that could overflow.
inline bool ReferenceInt32(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::string_view digits = text.substr(i);
    if (digits.empty())
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return false;
    int64_t magnitude = 0;
    for (char c : digits)
        magnitude = magnitude * 10 + (c - '0');
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

inline int16_t Low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF));
}

// A record text read field by field: split at every 0x01 (never merged), the seven fields
// counted from the start, missing ones empty, numbers through ReferenceInt32 (0 when not one),
// Flag and Spare3 cut to 16 bits.
struct ReferenceRecord {
    std::string Fields[4];  // Spare1, Title, URL, Spare2
    int16_t Flag = 0;
    int16_t Spare3 = 0;
    int32_t Added = 0;
};

inline ReferenceRecord ReferenceParseRecord(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '\x01')
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    pieces.resize(7 > pieces.size() ? 7 : pieces.size());
    ReferenceRecord r;
    for (int n = 0; n < 4; ++n)
        r.Fields[n] = pieces[n];
    int32_t number = 0;
    r.Flag = Low16(ReferenceInt32(pieces[4], number) ? number : 0);
    r.Spare3 = Low16(ReferenceInt32(pieces[5], number) ? number : 0);
    r.Added = ReferenceInt32(pieces[6], number) ? number : 0;
    return r;
}

// The asterisk rule, byte by byte: "" and "*" stand for "**"; a leading asterisk is dropped and
// the rest cut to 9,999 bytes; a trailing one is dropped from what is left; the body then has
// to equal the text, begin it, end it, or occur in it.
inline bool ReferenceMatch(std::string mask, std::string_view text) {
    if (mask.empty() || mask == "*")
        mask = "**";
    bool leading = mask[0] == '*';
    if (leading) {
        std::string rest;
        for (size_t i = 1; i < mask.size() && rest.size() < 9999; ++i)
            rest.push_back(mask[i]);
        mask = rest;
    }
    bool trailing = !mask.empty() && mask[mask.size() - 1] == '*';
    if (trailing)
        mask.pop_back();
    auto sameAt = [&](size_t at) {
        if (at + mask.size() > text.size())
            return false;
        for (size_t i = 0; i < mask.size(); ++i) {
            if (mask[i] != text[at + i])
                return false;
        }
        return true;
    };
    if (!leading && !trailing)
        return mask.size() == text.size() && sameAt(0);
    if (!leading)
        return sameAt(0);
    if (!trailing)
        return mask.size() <= text.size() && sameAt(text.size() - mask.size());
    for (size_t at = 0; at + mask.size() <= text.size(); ++at) {
        if (sameAt(at))
            return true;
    }
    return false;
}

}  // namespace vellomar::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::vellomar::fuzz::CheckFailed(#condition, __FILE__, __LINE__))
