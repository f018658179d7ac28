#include "browser/process_list.h"

#include <algorithm>

#include "support/text_format.h"

namespace vellomar {

TProcessList* ProcessList = nullptr;

namespace {

// Room for the entries up front; not a limit.
constexpr size_t kInitialCapacity = 128;
// The name starts after "%8.8x!"; at most this much of it is taken.
constexpr size_t kNameStart = 9;
constexpr size_t kMaxNameLength = 255;

}  // namespace

TProcessList::TProcessList(TDesktop& desktop) : desktop_(desktop) {
    keys_.reserve(kInitialCapacity);
    entries_.reserve(kInitialCapacity);
}

void TProcessList::Refresh() {
    stale_ = false;
    keys_.clear();
    entries_.clear();
    if (!desktop_.TakeProcessSnapshot(snapshot_))
        return;
    for (const TProcessEntry& process : snapshot_) {
        entries_.push_back(Format("%8.8x!%s", {process.ProcessId, process.ExeFile}));
        // The file-name part of the text after the mark, at most kMaxNameLength of it.
        std::string_view name =
            std::string_view(entries_.back()).substr(kNameStart, kMaxNameLength);
        size_t separator = name.find_last_of("\\:");
        size_t start = kNameStart + (separator == std::string_view::npos ? 0 : separator + 1);
        keys_.push_back({process.ProcessId, static_cast<uint32_t>(start)});
    }
}

bool TProcessList::Lookup(uint32_t processId, std::string& exeName) const {
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i].ProcessId != processId)
            continue;
        const std::string& entry = entries_[i];
        size_t end = std::min(entry.size(), kNameStart + kMaxNameLength);
        exeName.assign(entry, keys_[i].NameStart, end - keys_[i].NameStart);
        return true;
    }
    return false;
}

void TProcessList::FindProcess(uint32_t processId, std::string& exeName) {
    if (!stale_ && Lookup(processId, exeName))
        return;
    Refresh();
    Lookup(processId, exeName);
}

}  // namespace vellomar
