#include "monitor/relay_queue.h"

#include <utility>

#include "monitor/tab_protocol.h"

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
    if (item.Title)
        ++titles_[item.Tab];
    items_.push_back(std::move(item));
    while (Over())
        if (!GiveWay())
            return false;
    return true;
}

std::string TRelayQueue::Pop() {
    TItem item = std::move(items_.front());
    items_.pop_front();
    Forget(item);
    return std::move(item.Text);
}

void TRelayQueue::Clear() {
    items_.clear();
    titles_.clear();
    bytes_ = 0;
}

bool TRelayQueue::GiveWay() {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (!it->Title || titles_.at(it->Tab) < 2)
            continue;
        Forget(*it);
        items_.erase(it);
        ++gaveWay_;
        return true;
    }
    return false;
}

void TRelayQueue::Forget(const TItem& item) {
    bytes_ -= item.Text.size();
    if (item.Title) {
        auto it = titles_.find(item.Tab);
        if (it != titles_.end() && --it->second == 0)
            titles_.erase(it);
    }
}

}  // namespace vellomar
