#include "tabs/relay_queue.h"

#include <utility>

#include "tabs/tab_protocol.h"

namespace vellomar {

bool TRelayQueue::Push(std::string message) {
    TItem item;
    try {
        const TTabEvent event = ParseTabEvent(message);
        item.Title = event.Kind == tkTitle;
        item.Tab = event.Tab;
    } catch (const TProtocolError&) {
        // Not one of the extension's messages (a reply, or a message the program will refuse):
        // it goes on as it is.
    }
    bytes_ += message.size();
    item.Text = std::move(message);
    items_.push_back(std::move(item));
    while (Over())
        if (!GiveWay())
            return false;
    return true;
}

std::string TRelayQueue::Pop() {
    std::string text = std::move(items_.front().Text);
    items_.erase(items_.begin());
    bytes_ -= text.size();
    return text;
}

void TRelayQueue::Clear() {
    items_.clear();
    bytes_ = 0;
}

bool TRelayQueue::GiveWay() {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (!it->Title)
            continue;
        for (auto later = it + 1; later != items_.end(); ++later)
            if (later->Title && later->Tab == it->Tab) {
                bytes_ -= it->Text.size();
                items_.erase(it);
                ++gaveWay_;
                return true;
            }
    }
    return false;
}

}  // namespace vellomar
