#pragma once
// A strict reader of JSON (RFC 8259) for the browser extension's messages, small enough for
// the 32-bit program: the general library's parser, with its number conversions and exception
// classes, took more room there than the rest of the tab protocol. It takes and refuses what
// that library takes and refuses: a leading UTF-8 byte order mark is skipped, texts must be
// valid UTF-8 without raw control characters, \u escapes must pair their surrogates, a number
// too large for a double is refused, and nothing but blanks may follow the value (up to a NUL,
// which ends the text). Nesting has
// no limit of its own and costs no stack.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

class TJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TJsonKind : uint8_t { jkNull, jkBoolean, jkInteger, jkFloat, jkString, jkArray, jkObject };

// A value as far down as a message needs: the value's own kind and contents, its members or
// items, and theirs; below that, the kind alone (everything is still checked).
struct TJsonValue {
    TJsonKind Kind = jkNull;
    bool Flag = false;       // jkBoolean
    bool Negative = false;   // jkInteger: a minus sign (-0 is 0)
    uint64_t Magnitude = 0;  // jkInteger: up to 2^64-1, or 2^63 when negative; larger is jkFloat
    std::string Text;        // jkString, as decoded
    std::vector<TJsonValue> Items;   // jkArray: its items; jkObject: its members, in their order
    std::vector<std::string> Names;  // jkObject: each member's name

    // The member of that name: the last one when the name repeats, as with the library.
    const TJsonValue* Find(std::string_view name) const;
};

// Levels of the value that are kept: 2 keeps an object's members and the items of its arrays.
constexpr int kJsonKeptDepth = 2;

// Throws TJsonError, saying what and at which byte, for anything that is not one JSON value.
TJsonValue ParseJson(std::string_view text);

}  // namespace vellomar
