#include "monitor/recently_closed.h"

#include "support/ascii.h"
#include "support/utf8.h"

namespace vellomar {

namespace {

// The code point that starts at text[i] of valid UTF-8, and its length.
char32_t DecodeAt(std::string_view text, size_t i, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b = byte(0);
    if (b < 0x80) {
        length = 1;
        return b;
    }
    if (b < 0xE0) {
        length = 2;
        return (char32_t(b & 0x1F) << 6) | (byte(1) & 0x3F);
    }
    if (b < 0xF0) {
        length = 3;
        return (char32_t(b & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
    length = 4;
    return (char32_t(b & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
           (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

// Characters that would break a row or the isolate around it, and the embeddings and overrides
// that would reorder the text inside it ("gnp.exe" shown as "exe.png").
bool Blanked(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

constexpr std::string_view kFsi = "\u2068";
constexpr std::string_view kPdi = "\u2069";
constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::string ShownText(std::string_view text, size_t chars) {
    const std::string valid = ValidUtf8(text);
    std::string out(kFsi);
    size_t count = 0;
    for (size_t i = 0; i < valid.size();) {
        size_t length = 1;
        const char32_t c = DecodeAt(valid, i, length);
        if (count == chars) {
            out += kEllipsis;
            break;
        }
        if (Blanked(c))
            out += ' ';
        else
            out.append(valid, i, length);
        ++count;
        i += length;
    }
    out += kPdi;
    return out;
}

std::string MenuItemText(std::string_view text) {
    const std::string shown = ShownText(text);
    std::string out;
    out.reserve(shown.size() + 8);
    for (char c : shown) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

bool MayReopen(std::string_view url) {
    for (char c : url)
        if (c == '"' || IsControlAscii(c))
            return false;
    if (!IsValidUtf8(url))
        return false;
    if (EqualsUpper(url, "ABOUT:BLANK"))
        return true;
    for (std::string_view scheme : {"HTTP://", "HTTPS://"})
        if (url.size() > scheme.size() && StartsUpper(url, scheme))
            return true;
    return false;
}

void TRecentlyClosed::Add(std::string title, std::string url, std::string program) {
    items_.insert(items_.begin(), {std::move(title), std::move(url), std::move(program)});
    if (items_.size() > kRecentlyClosedCount)
        items_.pop_back();
}

std::string TRecentlyClosed::Label(size_t index) const {
    const TClosedWindow& item = Item(index);
    return MenuItemText(item.Title.empty() ? item.URL : item.Title);
}

std::vector<std::string> ReopenArgs(const TClosedWindow& item) {
    if (item.Program.empty() || !MayReopen(item.URL) || QuotedCommandLine({item.Program}).empty())
        return {};
    return {item.Program, item.URL};
}

bool TRecentlyClosed::Enabled(size_t index) const {
    return !vellomar::ReopenArgs(Item(index)).empty();
}

std::vector<std::string> TRecentlyClosed::ReopenArgs(size_t index) const {
    return vellomar::ReopenArgs(Item(index));
}

std::string QuotedCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        for (char c : arg)
            if (c == '"' || IsControlAscii(c))
                return {};
        if (!line.empty())
            line += ' ';
        line += '"';
        line += arg;
        // A backslash before the closing quote would make it a quote of the argument.
        size_t trailing = 0;
        while (trailing < arg.size() && arg[arg.size() - 1 - trailing] == '\\')
            ++trailing;
        line.append(trailing, '\\');
        line += '"';
    }
    return line;
}

void TLearnedNotices::Learned(std::string title, std::string url) {
    if (pending_.size() >= kLearnedPendingMax)
        return;  // the balloon counts them no further; the list keeps them all the same
    pending_.push_back({std::move(title), std::move(url)});
}

bool TLearnedNotices::Due(int64_t nowMs, std::vector<TLearnedEntry>& told) {
    if (pending_.empty())
        return false;
    if (shownOnce_ && nowMs - lastShownMs_ < kLearnedNoticeGapMs && nowMs >= lastShownMs_)
        return false;
    shownOnce_ = true;
    lastShownMs_ = nowMs;
    told_ = std::move(pending_);
    pending_.clear();
    told = told_;
    return true;
}

std::vector<TLearnedEntry> TLearnedNotices::TakeTold() {
    std::vector<TLearnedEntry> told = std::move(told_);
    told_.clear();
    return told;
}

}  // namespace vellomar
