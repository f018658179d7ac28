#pragma once
// Which executable owns a process: a cache of the process snapshot, refilled when a look-up
// misses or when told that ids may have changed hands, so that a scan that asks about every
// untracked window rarely takes one.
#include <cstdint>
#include <string>
#include <vector>

#include "browser/desktop.h"

namespace vellomar {

class TProcessList {
public:
    // Starts empty; the start-up code calls Refresh once.
    explicit TProcessList(TDesktop& desktop);

    // Empties the list and fills it from a new snapshot, one entry per process in snapshot
    // order, each "%8.8x!%s" (id, "!", executable as the snapshot gives it). Left empty when
    // no snapshot can be taken.
    void Refresh();

    // Sets exeName to the file-name part (after the last "\" or ":") of the executable of
    // processId. On a miss, or after RefreshOnNextLookup, refreshes once and looks (again);
    // when still missing, leaves exeName untouched. A hit asks the system nothing and allocates
    // nothing beyond exeName's room.
    void FindProcess(uint32_t processId, std::string& exeName);

    // The next FindProcess refreshes first, hit or miss: an id in the list may since have been
    // handed to another process.
    void RefreshOnNextLookup() { stale_ = true; }

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    // The entry text, e.g. "0000019C!IEXPLORE.EXE".
    const std::string& Strings(int32_t index) const {
        return entries_.at(static_cast<size_t>(index));
    }

private:
    bool Lookup(uint32_t processId, std::string& exeName) const;

    TDesktop& desktop_;
    // Beside each entry: the process id it begins with (comparing ids is comparing the
    // entries' first 8 characters with the formatted key) and where its file name starts.
    struct TKey {
        uint32_t ProcessId;
        uint32_t NameStart;
    };
    std::vector<TKey> keys_;
    std::vector<std::string> entries_;
    std::vector<TProcessEntry> snapshot_;  // reused between refreshes
    bool stale_ = false;
};

// The program's one process list, set up by the start-up code.
extern TProcessList* ProcessList;

}  // namespace vellomar
