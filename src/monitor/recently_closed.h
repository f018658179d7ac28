#pragma once
// What the monitor closed lately, for the tray's Recently Closed menu, and what it learned into
// Close It lately, for the balloon whose click undoes it. Titles and addresses come from pages:
// they are shown as plain text, and an address is reopened only when it can be nothing but one
// argument of one program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

// The rows of the Recently Closed menu.
constexpr size_t kRecentlyClosedCount = 10;
// The characters of a title or an address a row or a balloon shows.
constexpr size_t kShownTextChars = 60;
// The entries one undo balloon names by name; the rest are counted.
constexpr size_t kLearnedNamed = 2;
// Learned entries waiting for their balloon, at most.
constexpr size_t kLearnedPendingMax = 100;
// At most one learned balloon in this time.
constexpr int64_t kLearnedNoticeGapMs = 60 * 1000;

// A page's text as one plain row: controls (C0, C1, line and paragraph separators, the bidi
// embeddings, overrides and isolates) blanked, invalid UTF-8 replaced, cut to chars characters with
// an ellipsis between whole characters, and held in a first-strong isolate (U+2068 ... U+2069) so
// that an override inside cannot reorder what stands around it.
std::string ShownText(std::string_view text, size_t chars = kShownTextChars);
// ShownText with every "&" doubled, so that a menu shows it as itself, never as a mnemonic.
std::string MenuItemText(std::string_view text);
// Whether an address may be handed to a browser again: http://, https:// (any case) or exactly
// about:blank, without a quote or a control character.
bool MayReopen(std::string_view url);

struct TClosedWindow {
    std::string Title;
    std::string URL;
    std::string Program;  // the browser's program file, "" when it could not be known
};

class TRecentlyClosed {
public:
    // Newest first; the oldest goes beyond kRecentlyClosedCount.
    void Add(std::string title, std::string url, std::string program);
    size_t Count() const { return items_.size(); }
    const TClosedWindow& Item(size_t index) const { return items_.at(index); }
    // The row's text: the title, or the address when there is no title.
    std::string Label(size_t index) const;
    // Whether choosing the row can reopen it: an address that MayReopen and a known program.
    bool Enabled(size_t index) const;
    // What starts the browser again: the program and the address, nothing else; empty when the
    // row is not enabled.
    std::vector<std::string> ReopenArgs(size_t index) const;

private:
    std::vector<TClosedWindow> items_;
};

// What starts the browser of item again: its program and its address, nothing else; empty when
// the address may not be reopened or the program is unknown.
std::vector<std::string> ReopenArgs(const TClosedWindow& item);

// The command line of argv for CreateProcess: each argument in quotes, the backslashes before
// a closing quote doubled so that none escapes it; "" when an argument holds a quote or a
// control character, which no quoting here lets through.
std::string QuotedCommandLine(const std::vector<std::string>& argv);

struct TLearnedEntry {
    std::string Title;
    std::string URL;
};

// The learned entries told by one balloon a minute at most: those learned meanwhile wait and
// are told together by the next one.
class TLearnedNotices {
public:
    void Learned(std::string title, std::string url);
    // When a balloon is due at nowMs: true, with the entries it tells, which its click undoes
    // from then on.
    bool Due(int64_t nowMs, std::vector<TLearnedEntry>& told);
    // The entries of the last balloon, once: its click undoes them.
    std::vector<TLearnedEntry> TakeTold();
    size_t Pending() const { return pending_.size(); }

private:
    std::vector<TLearnedEntry> pending_;
    std::vector<TLearnedEntry> told_;
    int64_t lastShownMs_ = 0;
    bool shownOnce_ = false;
};

}  // namespace vellomar
