#include "monitor/verdict.h"

namespace vellomar {

int32_t ClassifyByLists(const TWinDescrList& allowIt, const TWinDescrList& closeIt,
                        std::string_view title, std::string_view url, bool looksLikePopup,
                        int32_t& index) {
    index = allowIt.FindExact(title, url);
    if (index >= 0)
        return cvLeave;
    if (allowIt.FindMatch(title, url) >= 0)
        return cvLeave;
    if (looksLikePopup)
        return cvPopupShape;
    index = closeIt.FindExact(title, url);
    if (index >= 0)
        return cvCloseListed;
    if (closeIt.FindMatch(title, url) >= 0)
        return cvCloseListed;
    return cvLeave;
}

}  // namespace vellomar
