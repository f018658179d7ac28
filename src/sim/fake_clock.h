#pragma once
#include "support/date_time.h"

namespace vellomar::sim {

// A clock that stands still until the test moves it.
class TFakeClock : public TClock {
public:
    explicit TFakeClock(TDateTime now = 46371.5) : now_(now) {}
    TDateTime Now() const override { return now_; }
    void Set(TDateTime now) { now_ = now; }
    void AdvanceSeconds(double seconds) { now_ += seconds / kSecondsPerDay; }

private:
    TDateTime now_;
};

}  // namespace vellomar::sim
