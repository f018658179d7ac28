#include "sim/sim_address_reader.h"

namespace vellomar::sim {

void TSimAddressReader::RequestRead(HWnd wnd, TBrowserKind) {
    ++pending_[wnd];
    ++requests_[wnd];
}

bool TSimAddressReader::TakeResult(HWnd wnd, TAddressReadResult& result) {
    auto pending = pending_.find(wnd);
    if (pending == pending_.end() || pending->second == 0)
        return false;
    auto hung = hung_.find(wnd);
    if (hung != hung_.end() && hung->second)
        return false;
    --pending->second;
    result = {};
    auto found = fields_.find(wnd);
    if (found == fields_.end() || !found->second.Found || found->second.Fails)
        return true;
    const TSimField& field = found->second;
    result.FieldFound = true;
    result.ReadOnly = field.ReadOnly;
    result.Focused = field.Focused;
    result.ValueRead = true;
    result.Value = field.Value;
    return true;
}

void TSimAddressReader::Forget(HWnd wnd) {
    pending_.erase(wnd);
    ++forgotten_[wnd];
}

int32_t TSimAddressReader::Requests(HWnd wnd) const {
    auto it = requests_.find(wnd);
    return it == requests_.end() ? 0 : it->second;
}

int32_t TSimAddressReader::Forgotten(HWnd wnd) const {
    auto it = forgotten_.find(wnd);
    return it == forgotten_.end() ? 0 : it->second;
}

}  // namespace vellomar::sim
