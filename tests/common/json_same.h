#pragma once
// The program's JSON reader held to the library it replaced (Debian's nlohmann-json3-dev,
// which only the tests link): the same texts taken, the same values read, as far down as the
// reader keeps them.
#include <set>
#include <string>
#include <nlohmann/json.hpp>

#include "support/json_reader.h"

namespace vellomar {

inline bool SameJson(const TJsonValue& value, const nlohmann::json& expected, int depth = 0) {
    using nlohmann::json;
    const bool kept = depth < kJsonKeptDepth;
    switch (expected.type()) {
        case json::value_t::null:
            return value.Kind == jkNull;
        case json::value_t::boolean:
            return value.Kind == jkBoolean && value.Flag == expected.get<bool>();
        case json::value_t::number_integer: {
            // Negative numbers, and -0.
            const auto n = expected.get<int64_t>();
            const uint64_t magnitude = n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : 0;
            return value.Kind == jkInteger && value.Negative && value.Magnitude == magnitude;
        }
        case json::value_t::number_unsigned:
            return value.Kind == jkInteger && !value.Negative &&
                   value.Magnitude == expected.get<uint64_t>();
        case json::value_t::number_float:
            return value.Kind == jkFloat;
        case json::value_t::string:
            return value.Kind == jkString && value.Text == expected.get_ref<const std::string&>();
        case json::value_t::array: {
            if (value.Kind != jkArray || value.Items.size() != (kept ? expected.size() : 0))
                return false;
            for (size_t i = 0; i < value.Items.size(); ++i)
                if (!SameJson(value.Items[i], expected[i], depth + 1))
                    return false;
            return true;
        }
        case json::value_t::object: {
            if (value.Kind != jkObject)
                return false;
            const std::set<std::string> names(value.Names.begin(), value.Names.end());
            if (value.Names.size() != value.Items.size() ||
                names.size() != (kept ? expected.size() : 0))
                return false;
            for (auto it = expected.begin(); kept && it != expected.end(); ++it) {
                const TJsonValue* found = value.Find(it.key());
                if (!found || !SameJson(*found, it.value(), depth + 1))
                    return false;
            }
            return true;
        }
        default:
            return false;
    }
}

// Whether the reader and the library agree on text: both refuse it, or both read it alike.
inline bool JsonReadAlike(std::string_view text) {
    bool taken = true;
    nlohmann::json expected;
    try {
        expected = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        taken = false;
    }
    try {
        const TJsonValue value = ParseJson(text);
        return taken && SameJson(value, expected);
    } catch (const TJsonError&) {
        return !taken;
    }
}

}  // namespace vellomar
