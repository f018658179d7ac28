#include "browser/process_list.h"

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
    ids_.reserve(kInitialCapacity);
    entries_.reserve(kInitialCapacity);
}

void TProcessList::Refresh() {
    ids_.clear();
    entries_.clear();
    if (!desktop_.TakeProcessSnapshot(snapshot_))
        return;
    for (const TProcessEntry& process : snapshot_) {
        ids_.push_back(process.ProcessId);
        entries_.push_back(Format("%8.8x!%s", {process.ProcessId, process.ExeFile}));
    }
}

bool TProcessList::Lookup(uint32_t processId, std::string& exeName) const {
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] != processId)
            continue;
        const std::string& entry = entries_[i];
        std::string_view name = std::string_view(entry).substr(kNameStart, kMaxNameLength);
        size_t separator = name.find_last_of("\\:");
        if (separator != std::string_view::npos)
            name.remove_prefix(separator + 1);
        exeName.assign(name);
        return true;
    }
    return false;
}

void TProcessList::FindProcess(uint32_t processId, std::string& exeName) {
    if (Lookup(processId, exeName))
        return;
    Refresh();
    Lookup(processId, exeName);
}

}  // namespace vellomar
