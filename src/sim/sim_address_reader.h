#pragma once
// A stand-in address reader for tests: each window's address field as the test sets it, reads
// that finish when the test lets them, and a count of what was asked.
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "browser/address_reader.h"

namespace vellomar::sim {

// A window's address field as the reader would find it.
struct TSimField {
    bool Found = true;  // false: a window without a field (an app window)
    bool ReadOnly = false;
    bool Focused = false;
    bool Fails = false;  // the read fails: nothing found, nothing read
    std::string Value;
};

class TSimAddressReader final : public TAddressReader {
public:
    // The field of wnd from now on; a window never set has none.
    void SetField(HWnd wnd, const TSimField& field) { fields_[wnd] = field; }
    TSimField& Field(HWnd wnd) { return fields_[wnd]; }
    // While hung, reads asked of wnd do not finish; they finish, with the field as it is then,
    // once it answers again.
    void SetHung(HWnd wnd, bool hung) { hung_[wnd] = hung; }

    void RequestRead(HWnd wnd, TBrowserKind kind) override;
    bool TakeResult(HWnd wnd, TAddressReadResult& result) override;
    void Forget(HWnd wnd) override;

    int32_t Requests(HWnd wnd) const;
    int32_t Forgotten(HWnd wnd) const;

private:
    std::map<HWnd, TSimField> fields_;
    std::map<HWnd, bool> hung_;
    std::map<HWnd, int32_t> pending_;  // reads asked and not yet taken
    std::map<HWnd, int32_t> requests_;
    std::map<HWnd, int32_t> forgotten_;
};

}  // namespace vellomar::sim
