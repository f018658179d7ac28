#pragma once
// Inputs laid out so that seeds and regression cases can be written by hand: pieces split at
// a separator byte, the last piece taking the rest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::fuzz {

// At most count pieces: each but the last ends at a separator; the last holds what is left,
// separators included.
inline std::vector<std::string> SplitInput(std::string_view input, char separator, size_t count) {
    std::vector<std::string> pieces;
    while (pieces.size() + 1 < count) {
        size_t end = input.find(separator);
        if (end == std::string_view::npos)
            break;
        pieces.emplace_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    pieces.emplace_back(input);
    return pieces;
}

}  // namespace vellomar::fuzz
