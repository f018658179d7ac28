#include "support/json_reader.h"

#include "support/utf8.h"

namespace vellomar {

const TJsonValue* TJsonValue::Find(std::string_view name) const {
    for (size_t i = Names.size(); i-- > 0;)
        if (Names[i] == name)
            return &Items[i];
    return nullptr;
}

namespace {

// 2^1024 - 2^970, the midpoint between the largest double and the next power of two: a
// decimal number at least this large rounds to infinity, which JSON cannot hold.
constexpr std::string_view kDoubleOverflow =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179"
    "7758720709633028641669288791094655554785194040263065748867150582068190890200070838367627385"
    "4845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342"
    "711559699508093042880177904174497792";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

class TReader {
public:
    explicit TReader(std::string_view text) : s_(text) {}
    TJsonValue Read();

private:
    // An array or object being read; value is null when its contents are not kept.
    struct TOpen {
        TJsonValue* Value;
        bool Object;
    };

    [[noreturn]] void Fail(const char* what) const {
        throw TJsonError(std::string(what) + " at byte " + std::to_string(at_));
    }
    bool More() const { return at_ < s_.size(); }
    bool Take(char c) {
        if (More() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void SkipBlanks() {
        while (More() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }
    TJsonValue* Next(const TOpen& open, std::string& scratch);
    void ReadString(std::string& out);
    uint32_t ReadHex4();
    void ReadNumber(TJsonValue* value);

    std::string_view s_;
    size_t at_ = 0;
};

TJsonValue TReader::Read() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF")
        at_ = 3;
    TJsonValue root;
    std::vector<TOpen> open;
    std::string scratch;
    TJsonValue* target = &root;
    for (;;) {
        // One value, kept in target unless that is null.
        SkipBlanks();
        if (!More())
            Fail("a value expected");
        const char c = s_[at_];
        if (c == '{' || c == '[') {
            ++at_;
            const bool object = c == '{';
            if (target)
                target->Kind = object ? jkObject : jkArray;
            const bool keep = target && open.size() < kJsonKeptDepth;
            open.push_back({keep ? target : nullptr, object});
            SkipBlanks();
            if (!Take(object ? '}' : ']')) {
                target = Next(open.back(), scratch);
                continue;
            }
            open.pop_back();
        } else if (c == '"') {
            ++at_;
            ReadString(target ? target->Text : scratch);
            if (target)
                target->Kind = jkString;
        } else if (c == '-' || IsDigit(c)) {
            ReadNumber(target);
        } else {
            static constexpr std::string_view kWords[] = {"null", "false", "true"};
            size_t word = 0;
            while (word < 3 && s_.substr(at_, kWords[word].size()) != kWords[word])
                ++word;
            if (word == 3)
                Fail("a value expected");
            at_ += kWords[word].size();
            if (target) {
                target->Kind = word == 0 ? jkNull : jkBoolean;
                target->Flag = word == 2;
            }
        }
        // After a value: the next member or item of the innermost open value, or its end.
        for (;;) {
            SkipBlanks();
            if (open.empty()) {
                // A NUL ends the text, as with the library.
                if (More() && s_[at_] != '\0')
                    Fail("the end expected");
                return root;
            }
            const TOpen& top = open.back();
            if (Take(',')) {
                SkipBlanks();
                target = Next(top, scratch);
                break;
            }
            if (!Take(top.Object ? '}' : ']'))
                Fail(top.Object ? "',' or '}' expected" : "',' or ']' expected");
            open.pop_back();
        }
    }
}

// Where the next item of open goes; for an object, its member's name and colon come first.
TJsonValue* TReader::Next(const TOpen& open, std::string& scratch) {
    TJsonValue* list = open.Value;
    if (open.Object) {
        if (!Take('"'))
            Fail("a name expected");
        ReadString(list ? list->Names.emplace_back() : scratch);
        SkipBlanks();
        if (!Take(':'))
            Fail("':' expected");
    }
    return list ? &list->Items.emplace_back() : nullptr;
}

uint32_t TReader::ReadHex4() {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = More() ? s_[at_++] : '\0';
        const int digit = IsDigit(c)               ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0)
            Fail("four hexadecimal digits expected");
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

// After the opening quote. Escapes give whole characters, so the text is valid UTF-8 when its
// bytes that were not escaped are.
void TReader::ReadString(std::string& out) {
    out.clear();
    for (;;) {
        if (!More())
            Fail("an unended text");
        const char c = s_[at_++];
        if (c == '"')
            break;
        if (static_cast<unsigned char>(c) < 0x20)
            Fail("a control character in a text");
        if (c != '\\') {
            out += c;
            continue;
        }
        const char e = More() ? s_[at_++] : '\0';
        static constexpr std::string_view kEscaped = "\"\\/bfnrt", kMeant = "\"\\/\b\f\n\r\t";
        if (const size_t k = kEscaped.find(e); e != '\0' && k != std::string_view::npos) {
            out += kMeant[k];
            continue;
        }
        if (e != 'u')
            Fail("an unknown escape");
        uint32_t code = ReadHex4();
        if (code >= 0xDC00 && code <= 0xDFFF)
            Fail("a lone surrogate");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!Take('\\') || !Take('u'))
                Fail("a lone surrogate");
            const uint32_t low = ReadHex4();
            if (low < 0xDC00 || low > 0xDFFF)
                Fail("a lone surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        const int extra = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        static constexpr unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
        out += static_cast<char>(kLead[extra] | code >> (6 * extra));
        for (int k = extra - 1; k >= 0; --k)
            out += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
    }
    if (!IsValidUtf8(out))
        Fail("a text that is not UTF-8");
}

// A whole number that fits 64 bits is kept as one; any other number only has to be finite
// as a double.
void TReader::ReadNumber(TJsonValue* value) {
    const bool negative = Take('-');
    const size_t whole = at_;
    if (!Take('0')) {
        if (!More() || !IsDigit(s_[at_]))
            Fail("a digit expected");
        while (More() && IsDigit(s_[at_]))
            ++at_;
    }
    std::string digits(s_.substr(whole, at_ - whole));
    int64_t point = static_cast<int64_t>(digits.size());
    bool integer = true;
    if (Take('.')) {
        integer = false;
        if (!More() || !IsDigit(s_[at_]))
            Fail("a digit expected");
        while (More() && IsDigit(s_[at_]))
            digits += s_[at_++];
    }
    if (Take('e') || Take('E')) {
        integer = false;
        const bool down = !Take('+') && Take('-');
        if (!More() || !IsDigit(s_[at_]))
            Fail("a digit expected");
        int64_t exponent = 0;
        for (; More() && IsDigit(s_[at_]); ++at_)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (s_[at_] - '0');
        point += down ? -exponent : exponent;
    }
    if (integer) {
        uint64_t magnitude = 0;
        bool fits = true;
        for (char d : digits) {
            const auto digit = static_cast<uint64_t>(d - '0');
            fits = fits && magnitude <= (UINT64_MAX - digit) / 10;
            magnitude = magnitude * 10 + digit;
        }
        if (fits && (!negative || magnitude <= uint64_t{1} << 63)) {
            if (value) {
                value->Kind = jkInteger;
                value->Negative = negative;
                value->Magnitude = magnitude;
            }
            return;
        }
    }
    // The number is 0.digits times 10 to the power of point.
    const size_t lead = digits.find_first_not_of('0');
    if (lead != std::string::npos) {
        point -= static_cast<int64_t>(lead);
        const std::string_view significant = std::string_view(digits).substr(lead);
        const size_t common = std::min(significant.size(), kDoubleOverflow.size());
        const int order = significant.substr(0, common).compare(kDoubleOverflow.substr(0, common));
        const int64_t limit = static_cast<int64_t>(kDoubleOverflow.size());
        if (point > limit ||
            (point == limit && (order > 0 || (order == 0 && common == kDoubleOverflow.size()))))
            Fail("a number too large");
    }
    if (value)
        value->Kind = jkFloat;
}

}  // namespace

TJsonValue ParseJson(std::string_view text) {
    return TReader(text).Read();
}

}  // namespace vellomar
