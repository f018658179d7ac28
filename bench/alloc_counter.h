#pragma once
// Counts every allocation made through operator new in the benchmark program, so that a
// benchmark can report allocations per iteration.
#include <cstdint>

namespace vellomar::bench {

uint64_t AllocationCount();

}  // namespace vellomar::bench
