#pragma once
// The program's one reading of a decimal number: leading blanks, an optional sign, digits to
// the end, within 32 bits. Everything else is no number.
#include <cstdint>
#include <string_view>

namespace vellomar {

bool ParseInt32(std::string_view text, int32_t& value);

inline int32_t Int32OrDefault(std::string_view text, int32_t fallback) {
    int32_t value;
    return ParseInt32(text, value) ? value : fallback;
}

}  // namespace vellomar
