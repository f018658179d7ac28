#pragma once
// The characters that no title or address may carry into the lists or the log, each as UTF-8,
// and their safe neighbours that stay: one table for every place that cleans a text.
#include <string>
#include <vector>

namespace vellomar::test {

struct TCharCase {
    const char* name;
    std::string utf8;
    bool blanked;
};

inline const std::vector<TCharCase>& UnsafeCharCases() {
    static const std::vector<TCharCase> cases = {
        {"NUL", std::string(1, '\0'), true},
        {"the lists' field separator U+0001", "\x01", true},
        {"TAB", "\t", true},
        {"LF", "\n", true},
        {"U+001F", "\x1F", true},
        {"DEL", "\x7F", true},
        {"C1 U+0080", "\xC2\x80", true},
        {"C1 NEL U+0085", "\xC2\x85", true},
        {"C1 U+009F", "\xC2\x9F", true},
        {"LINE SEPARATOR U+2028", "\xE2\x80\xA8", true},
        {"PARAGRAPH SEPARATOR U+2029", "\xE2\x80\xA9", true},
        {"LRE U+202A", "\xE2\x80\xAA", true},
        {"RLE U+202B", "\xE2\x80\xAB", true},
        {"PDF U+202C", "\xE2\x80\xAC", true},
        {"LRO U+202D", "\xE2\x80\xAD", true},
        {"RLO U+202E", "\xE2\x80\xAE", true},
        {"LRI U+2066", "\xE2\x81\xA6", true},
        {"RLI U+2067", "\xE2\x81\xA7", true},
        {"FSI U+2068", "\xE2\x81\xA8", true},
        {"PDI U+2069", "\xE2\x81\xA9", true},
        {"LRM U+200E", "\xE2\x80\x8E", true},
        {"RLM U+200F", "\xE2\x80\x8F", true},
        {"ALM U+061C", "\xD8\x9C", true},
        // Their neighbours are text.
        {"NBSP U+00A0", "\xC2\xA0", false},
        {"e acute U+00E9", "\xC3\xA9", false},
        {"Arabic U+061B", "\xD8\x9B", false},
        {"ZWJ U+200D", "\xE2\x80\x8D", false},
        {"dagger U+2020", "\xE2\x80\xA0", false},
        {"NNBSP U+202F", "\xE2\x80\xAF", false},
        {"U+2065", "\xE2\x81\xA5", false},
        {"U+206A", "\xE2\x81\xAA", false},
        {"euro U+20AC", "\xE2\x82\xAC", false},
        {"emoji U+1F600", "\xF0\x9F\x98\x80", false},
        {"space", " ", false},
        {"tilde", "~", false},
    };
    return cases;
}

// "a" + the character + "b", as it must come out.
inline std::string Cleaned(const TCharCase& c) {
    return "a" + (c.blanked ? std::string(" ") : c.utf8) + "b";
}

}  // namespace vellomar::test
