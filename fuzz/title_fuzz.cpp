// The title cut and the address read on any caption and edit text, against references written
// from their rules; the reads go through the simulated desktop as the tick makes them.
// Input: "A" when the edit control answers (any other byte: it does not), then the default
// text, a line feed, the edit control's text, a line feed, and the caption (the rest).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/browser_text.h"
#include "fuzz_check.h"
#include "split_input.h"
#include "sim/sim_desktop.h"

using namespace vellomar;

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The characters that must not reach the lists or the log: the C0 and C1 controls, DEL, the
// line and paragraph separators, and the bidi embeddings, overrides, isolates and marks.
bool Unsafe(uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Each unsafe character as one blank, whatever its length in UTF-8; other bytes as they are.
std::string Blanked(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
        const auto follows = [&](size_t k) { return i + k < text.size() && (b(k) & 0xC0) == 0x80; };
        uint32_t c = b(0);
        size_t length = 1;
        if ((b(0) & 0xE0) == 0xC0 && follows(1)) {
            c = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
            length = 2;
        } else if ((b(0) & 0xF0) == 0xE0 && follows(1) && follows(2)) {
            c = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
            length = 3;
        }
        // An overlong form or a byte of no whole character is no character: kept as it is.
        if ((length == 1 && b(0) >= 0x80) || (length == 2 && c < 0x80) ||
            (length == 3 && c < 0x800)) {
            c = 0xFFFD;
            length = 1;
        }
        if (Unsafe(c))
            out.push_back(' ');
        else
            out.append(text, i, length);
        i += length;
    }
    return out;
}

std::string LowerAsciiText(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Up to the first zero; N words (runs without "-"); when N > 1, field N of the pieces between
// single dashes decides: naming a browser, it and the dash before it go from the end (by
// length). Then control characters blanked, and trimmed.
std::string ReferenceTitle(std::string caption) {
    caption = caption.substr(0, caption.find('\0'));
    size_t words = 0;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '-' && (i == 0 || caption[i - 1] == '-'))
            ++words;
    }
    if (words > 1) {
        std::vector<std::string> fields(1);
        for (char c : caption) {
            if (c == '-')
                fields.emplace_back();
            else
                fields.back().push_back(c);
        }
        const std::string& field = fields.at(words - 1);
        std::string lower = LowerAsciiText(field);
        if (lower.find("netscape") != std::string::npos ||
            lower.find("explorer") != std::string::npos)
            caption.resize(caption.size() - field.size() - 1);
    }
    return Trimmed(Blanked(caption));
}

struct Desktop {
    Desktop() {
        frame = sim.AddTopLevel(1, "IEFrame", "");
        edit = sim.AddChild(frame, "Edit", "");
    }
    sim::TSimDesktop sim;
    HWnd frame;
    HWnd edit;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Desktop desktop;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool answers = !bytes.empty() && bytes[0] == 'A';
    std::vector<std::string> pieces =
        vellomar::fuzz::SplitInput(bytes.substr(bytes.empty() ? 0 : 1), '\n', 3);
    pieces.resize(3);
    const std::string& fallback = pieces[0];
    const std::string& address = pieces[1];
    const std::string& caption = pieces[2];

    std::string expectedTitle = ReferenceTitle(caption);
    std::string cut = caption;
    NormalizeTitle(cut);
    FUZZ_CHECK(cut == expectedTitle);
    desktop.sim.SetText(desktop.frame, caption);
    FUZZ_CHECK(ReadTitle(desktop.sim, desktop.frame, fallback) ==
               (expectedTitle.empty() ? fallback : expectedTitle));

    // An answer is taken up to the read's room, its control characters blanked; an empty one
    // gives the default; no answer gives nothing.
    desktop.sim.SetText(desktop.edit, address);
    desktop.sim.SetTextRead(desktop.edit,
                            answers ? sim::TTextRead::Answers : sim::TTextRead::Fails);
    std::string expectedURL;
    if (answers)
        expectedURL = address.empty() ? fallback : Blanked(address.substr(0, kMaxURLLength));
    FUZZ_CHECK(ReadURL(desktop.sim, desktop.edit, fallback) == expectedURL);
    std::string url = fallback;
    std::string scratch = "left over";
    ReadURLInto(desktop.sim, desktop.edit, url, scratch);
    FUZZ_CHECK(url == expectedURL);
    return 0;
}
