#pragma once
// The verdict that windows and tabs share: the user's lists first, then the pop-up look.
#include <cstdint>
#include <string_view>

#include "lists/win_descr.h"

namespace vellomar {

// Verdicts of ClassifyBrowser and of the tabs' Classify.
constexpr int32_t cvNotReady = -1;
constexpr int32_t cvLeave = 0;
constexpr int32_t cvCloseListed = 1;
constexpr int32_t cvPopupShape = 2;

// The verdict for a window or a tab that is ready to be judged: Allow It first, then the
// pop-up look, then Close It. index is the exact entry found, -1 when there is none.
int32_t ClassifyByLists(const TWinDescrList& allowIt, const TWinDescrList& closeIt,
                        std::string_view title, std::string_view url, bool looksLikePopup,
                        int32_t& index);

}  // namespace vellomar
