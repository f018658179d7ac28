#pragma once
#include <cstdint>

namespace vellomar {

// Which browser owns a window. One byte, values fixed.
enum TBrowserKind : uint8_t { bkExplorer = 0, bkOpera = 1, bkNetscape = 2, bkNone = 3 };

// How deep below a window of this kind its address-bar edit control is searched: Opera's
// documents hold it close, the other browsers bury it in their tool bars.
constexpr int32_t EditSearchDepth(TBrowserKind kind) {
    return kind == bkOpera ? 3 : 5;
}

}  // namespace vellomar
