#include "lists/win_descr.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "support/ascii.h"
#include "support/numbers.h"
#include "support/text_format.h"
#include "support/texts.h"
#include "support/utf8.h"

namespace vellomar {

namespace {

constexpr int kFieldCount = 7;
constexpr size_t kNone = std::string_view::npos;

// Where the first seven separators stand in text; kNone for those it lacks.
struct TSeparators {
    size_t At[kFieldCount];

    explicit TSeparators(std::string_view text) {
        const char* begin = text.data();
        const char* end = begin + text.size();
        const char* p = begin;
        for (size_t& at : At) {
            const void* hit = p == end ? nullptr : std::memchr(p, kFieldSeparator, end - p);
            if (!hit) {
                at = kNone;
                continue;
            }
            at = static_cast<const char*>(hit) - begin;
            p = static_cast<const char*>(hit) + 1;
        }
    }

    // Field n (0-based) as [begin, end) in the text; begin == kNone when the text does not
    // reach it.
    size_t Begin(int n) const { return n == 0 ? 0 : At[n - 1] == kNone ? kNone : At[n - 1] + 1; }
    size_t End(int n, size_t textSize) const { return At[n] == kNone ? textSize : At[n]; }
};

std::string_view Field(std::string_view text, const TSeparators& seps, int n) {
    size_t begin = seps.Begin(n);
    if (begin == kNone)
        return {};
    return text.substr(begin, seps.End(n, text.size()) - begin);
}

int32_t NumberOrZero(std::string_view text) {
    return Int32OrDefault(text, 0);
}

int16_t Low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

// A text field as a record holds it: a control character (the separator among them) becomes a
// blank, so that no text, whatever its source, can add, move or split the record's fields.
void AppendField(std::string& out, std::string_view field) {
    const size_t at = out.size();
    out.append(field);
    for (size_t i = at; i < out.size(); ++i)
        if (IsControlAscii(out[i]))
            out[i] = ' ';
}

void AppendNumber(std::string& out, int32_t value) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Title and URL of a record text, found with no more separator searches than the caller
// needs: the URL is only located when asked for.
class TTitleURL {
public:
    explicit TTitleURL(std::string_view text) : end_(text.data() + text.size()) {
        const char* p = text.data();
        auto s1 = static_cast<const char*>(std::memchr(p, kFieldSeparator, text.size()));
        if (!s1) {
            titleBegin_ = titleEnd_ = end_;
            return;
        }
        titleBegin_ = s1 + 1;
        auto s2 =
            static_cast<const char*>(std::memchr(titleBegin_, kFieldSeparator, end_ - titleBegin_));
        titleEnd_ = s2 ? s2 : end_;
    }

    std::string_view Title() const {
        return std::string_view(titleBegin_, titleEnd_ - titleBegin_);
    }

    std::string_view URL() const {
        if (titleEnd_ == end_)
            return {};
        const char* begin = titleEnd_ + 1;
        auto s3 = static_cast<const char*>(std::memchr(begin, kFieldSeparator, end_ - begin));
        return std::string_view(begin, (s3 ? s3 : end_) - begin);
    }

private:
    const char* end_;
    const char* titleBegin_;
    const char* titleEnd_;
};

}  // namespace

void AppendRecordText(std::string& out, std::string_view spare1, std::string_view title,
                      std::string_view url, std::string_view spare2, int16_t flag, int16_t spare3,
                      int32_t added) {
    out.reserve(out.size() + spare1.size() + title.size() + url.size() + spare2.size() + 6 + 6 + 6 +
                11);
    AppendField(out, spare1);
    out.push_back(kFieldSeparator);
    AppendField(out, title);
    out.push_back(kFieldSeparator);
    AppendField(out, url);
    out.push_back(kFieldSeparator);
    AppendField(out, spare2);
    out.push_back(kFieldSeparator);
    AppendNumber(out, flag);
    out.push_back(kFieldSeparator);
    AppendNumber(out, spare3);
    out.push_back(kFieldSeparator);
    AppendNumber(out, added);
}

std::string RecordText(std::string_view spare1, std::string_view title, std::string_view url,
                       std::string_view spare2, int16_t flag, int16_t spare3, int32_t added) {
    std::string out;
    AppendRecordText(out, spare1, title, url, spare2, flag, spare3, added);
    return out;
}

TWinDescr ParseRecordText(std::string_view text) {
    TSeparators seps(text);
    TWinDescr d;
    d.Spare1 = Field(text, seps, 0);
    d.Title = Field(text, seps, 1);
    d.URL = Field(text, seps, 2);
    d.Spare2 = Field(text, seps, 3);
    d.Flag = Low16(NumberOrZero(Field(text, seps, 4)));
    d.Spare3 = Low16(NumberOrZero(Field(text, seps, 5)));
    d.Added = NumberOrZero(Field(text, seps, 6));
    return d;
}

std::string FitRecordText(std::string_view text) {
    if (text.size() <= kMaxRecordText)
        return std::string(text);
    TSeparators seps(text);
    // Bytes each piece keeps: the seven fields, then the ignored tail from the seventh
    // separator on.
    constexpr int kTail = kFieldCount;
    size_t begin[kFieldCount + 1];
    size_t keep[kFieldCount + 1];
    bool star[kFieldCount + 1] = {};
    for (int n = 0; n < kFieldCount; ++n) {
        begin[n] = seps.Begin(n);
        keep[n] = begin[n] == kNone ? 0 : seps.End(n, text.size()) - begin[n];
    }
    begin[kTail] = seps.At[kFieldCount - 1];
    keep[kTail] = begin[kTail] == kNone ? 0 : text.size() - begin[kTail];

    // Title first: that is the field a browser can make this long. The numbers go last.
    constexpr int kOrder[] = {1, 2, 3, 0, kTail, 6, 5, 4};
    size_t excess = text.size() - kMaxRecordText;
    for (int n : kOrder) {
        if (excess == 0)
            break;
        bool mask = n == 1 || n == 2;
        if (keep[n] <= excess) {
            // The whole piece goes; an empty mask matches what the "*" would have.
            excess -= keep[n];
            keep[n] = 0;
        } else {
            // A cut between two whole characters, so the text stays valid UTF-8.
            keep[n] -= excess + (mask ? 1 : 0);
            keep[n] = Utf8Boundary(text.substr(begin[n]), keep[n]);
            star[n] = mask && keep[n] > 0;
            excess = 0;
        }
    }

    std::string out;
    out.reserve(kMaxRecordText);
    for (int n = 0; n < kFieldCount; ++n) {
        if (begin[n] == kNone)
            break;
        out.append(text.substr(begin[n], keep[n]));
        if (star[n])
            out.push_back('*');
        if (n + 1 < kFieldCount && seps.At[n] != kNone)
            out.push_back(kFieldSeparator);
    }
    if (begin[kTail] != kNone)
        out.append(text.substr(begin[kTail], keep[kTail]));
    return out;
}

bool MatchMask(std::string_view mask, std::string_view text) {
    if (mask.empty() || mask == "*")
        mask = "**";
    bool leading = mask.front() == '*';
    if (leading)
        mask = mask.substr(1, 9999);
    bool trailing = !mask.empty() && mask.back() == '*';
    if (trailing)
        mask.remove_suffix(1);
    if (!leading && !trailing)
        return text == mask;
    if (!leading)
        return text.starts_with(mask);
    if (!trailing)
        return text.ends_with(mask);
    return mask.empty() || text.find(mask) != std::string_view::npos;
}

bool ActsAsWildcard(std::string_view text) {
    return !text.empty() && (text.front() == '*' || text.back() == '*');
}

size_t TWinDescrList::CheckedIndex(int index, size_t limit) const {
    if (index < 0 || static_cast<size_t>(index) >= limit)
        throw std::out_of_range(Format("List index out of bounds (%d)", {index}));
    return static_cast<size_t>(index);
}

void TWinDescrList::RefuseFixed(int index) const {
    if (IsFixed(index))
        throw TTextError(TText(IDS_LIST_FIXED, {}));
}

void TWinDescrList::SetFixed(const std::vector<TPolicyEntry>& entries) {
    std::vector<std::string> fixed;
    fixed.reserve(entries.size());
    for (const TPolicyEntry& entry : entries)
        fixed.push_back(RecordText("", entry.Title, entry.URL, "", 0, 0, 0));
    items_.erase(items_.begin(), items_.begin() + fixed_);
    items_.insert(items_.begin(), std::make_move_iterator(fixed.begin()),
                  std::make_move_iterator(fixed.end()));
    fixed_ = static_cast<int>(entries.size());
}

const std::string& TWinDescrList::Strings(int index) const {
    return items_[CheckedIndex(index, items_.size())];
}

void TWinDescrList::SetStrings(int index, std::string text) {
    RefuseFixed(index);
    items_[CheckedIndex(index, items_.size())] = std::move(text);
}

int TWinDescrList::Add(std::string text) {
    items_.push_back(std::move(text));
    return Count() - 1;
}

void TWinDescrList::Insert(int index, std::string text) {
    size_t at = std::max(CheckedIndex(index, items_.size() + 1), static_cast<size_t>(fixed_));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(text));
}

void TWinDescrList::Delete(int index) {
    RefuseFixed(index);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(index, items_.size())));
}

void TWinDescrList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    RefuseFixed(curIndex);
    RefuseFixed(newIndex);
    auto from = items_.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(curIndex, items_.size()));
    auto to = items_.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(newIndex, items_.size()));
    if (from < to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
}

TWinDescr TWinDescrList::GetDescr(int index) const {
    return ParseRecordText(Strings(index));
}

int TWinDescrList::AddDescr(std::string_view spare1, std::string_view title, std::string_view url,
                            std::string_view spare2, int16_t flag, int16_t spare3, int32_t added) {
    int index = Add(RecordText(spare1, title, url, spare2, flag, spare3, added));
    Modified = true;
    return index;
}

void TWinDescrList::ReplaceDescr(int index, std::string_view spare1, std::string_view title,
                                 std::string_view url, std::string_view spare2, int16_t flag,
                                 int16_t spare3, int32_t added) {
    SetStrings(index, RecordText(spare1, title, url, spare2, flag, spare3, added));
    Modified = true;
}

int TWinDescrList::FindExact(std::string_view title, std::string_view url) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        TTitleURL fields(items_[i]);
        if (fields.Title() == title && fields.URL() == url)
            return static_cast<int>(i);
    }
    return -1;
}

int TWinDescrList::FindMatch(std::string_view title, std::string_view url) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        TTitleURL fields(items_[i]);
        if (MatchMask(fields.Title(), title) && MatchMask(fields.URL(), url))
            return static_cast<int>(i);
    }
    return -1;
}

bool TWinDescrList::NamesAddressFor(std::string_view title,
                                    std::initializer_list<std::string_view> urlAny) const {
    for (const std::string& item : items_) {
        TTitleURL fields(item);
        if (!MatchMask(fields.Title(), title))
            continue;
        if (std::find(urlAny.begin(), urlAny.end(), fields.URL()) == urlAny.end())
            return true;
    }
    return false;
}

}  // namespace vellomar
