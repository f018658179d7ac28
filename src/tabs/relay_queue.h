#pragma once
// What waits at one hop of the relay between the extension and the program: a bounded queue of
// one relay's messages. When it is full, the oldest title change of a tab gives way if a later
// title of that tab waits too; nothing else is ever dropped. A relay that stays over its limit
// after that is to be let go whole, since losing an opening, a removal, a click or a hello would
// leave the program with a wrong picture of the browser's tabs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tabs/tab_monitor.h"

namespace vellomar {

class TRelayQueue {
public:
    static constexpr size_t kMaxMessages = 256;
    static constexpr size_t kMaxBytes = 1024 * 1024;

    explicit TRelayQueue(size_t maxMessages = kMaxMessages, size_t maxBytes = kMaxBytes)
        : maxMessages_(maxMessages), maxBytes_(maxBytes) {}

    // Queues message (a message's JSON text; what it is comes from the strict parser, never from
    // its bytes). Older titles give way while the queue is over its limit; false when it is
    // still over it then: its relay is to be let go. The message is queued either way.
    bool Push(std::string message);
    bool Empty() const { return items_.empty(); }
    size_t Size() const { return items_.size(); }
    size_t Bytes() const { return bytes_; }
    // The oldest message, taken out; the queue must not be empty.
    std::string Pop();
    void Clear();
    // How many titles gave way so far.
    size_t GaveWay() const { return gaveWay_; }

private:
    struct TItem {
        std::string Text;
        bool Title = false;
        TTabId Tab = -1;
    };
    bool Over() const { return items_.size() > maxMessages_ || bytes_ > maxBytes_; }
    // Drops the oldest title that a later title of its tab replaces; false when there is none.
    bool GiveWay();

    size_t maxMessages_;
    size_t maxBytes_;
    // A few hundred at most: plain scans and moves cost less than the code of a map.
    std::vector<TItem> items_;
    size_t bytes_ = 0;
    size_t gaveWay_ = 0;
};

}  // namespace vellomar
