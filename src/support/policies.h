#pragma once
// Settings an administrator fixes for every user, as Group Policy writes them under
// SOFTWARE\Policies\Quarnel\Vellomar of the machine and of the user (the machine's win, value
// by value). They are outside input like any other: each value of the wrong type, out of range
// or damaged is left out with one log line, and what remains applies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/registry_store.h"

namespace vellomar {

// "SOFTWARE\Policies\Quarnel\" and the product name.
std::string PolicyKeyPath();

// The seconds a policy may set for "Check window for", as the seconds box offers them.
constexpr int32_t kPolicyMinSeconds = 3;
constexpr int32_t kPolicyMaxSeconds = 20;
// The most entries one fixed list takes, and the longest line of it: a policy is typed by a
// person, and a value that grows past these is damaged rather than meant.
constexpr size_t kMaxPolicyEntries = 500;
constexpr size_t kMaxPolicyLine = 2048;

// One entry of a fixed list: a title mask and an address mask, as the list windows hold them.
struct TPolicyEntry {
    std::string Title;
    std::string URL;
    bool operator==(const TPolicyEntry&) const = default;
};

struct TPolicies {
    std::optional<int32_t> SwitchSmart;     // "SwitchSmart": 1 Ctrl, 2 Shift, 3 Ctrl+Shift
    std::optional<int32_t> MonitorTimeout;  // "MonitorTimeout": kPolicyMinSeconds..Max
    std::optional<std::string> Language;    // "Language": a tag of ours, "" Windows' own
    std::optional<bool> Learning;           // "Learning": 0 off, 1 on
    std::optional<bool> AddressReaderOff;   // "AddressReaderOff": 1 no address is read
    std::optional<bool> TabNotices;         // "TabNotices": the tab extension's notices
    // "CloseIt" and "AllowIt": REG_MULTI_SZ, one "title|address" a line.
    std::vector<TPolicyEntry> CloseIt;
    std::vector<TPolicyEntry> AllowIt;

    bool operator==(const TPolicies&) const = default;
    // Whether any setting or entry is fixed.
    bool Any() const;
};

// One line of a fixed list: "title|address" (the first '|' divides; a title cannot hold one),
// or a title alone, which matches every address. Blanks around either mask are dropped. A line
// with a control character, longer than kMaxPolicyLine, or with no mask at all is damaged:
// nullopt. An empty mask means "*", as in the list windows.
std::optional<TPolicyEntry> ParsePolicyLine(std::string_view line);

// What ReadPolicies found wrong, one log line each (in English, with the value's name and
// the root; the value's text never forms the line's format).
using TPolicyProblems = std::vector<std::string>;

// Reads both roots' policy keys: a value under the machine's key stands, the user's fills in
// what the machine's leaves unset. Lists are taken whole from one root, the machine's when it
// holds a readable one. Never throws for what a value holds; a key that cannot be read is no
// policy.
TPolicies ReadPolicies(TRegistryStore& registry, TPolicyProblems& problems);

// The lines of a fixed list as REG_MULTI_SZ bytes, as Group Policy would write them; for
// tests and tools.
TRegValue PolicyLines(const std::vector<std::string>& lines);

}  // namespace vellomar
