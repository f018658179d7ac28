// The extension's messages as the relay reads them, from any bytes: the stream is cut into
// pieces of a size the first byte picks, framed messages are found in it, and each is parsed.
// A message is refused with TProtocolError or gives texts that are valid UTF-8, within their
// length and free of control characters; a message framed again is read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "tabs/tab_protocol.h"

using namespace vellomar;

namespace {

// Valid UTF-8 as the standard has it: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ReferenceUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            n = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + n >= text.size())
            return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

void CheckText(const std::string& text) {
    FUZZ_CHECK(text.size() <= kMaxTabText);
    FUZZ_CHECK(ReferenceUtf8(text));
    for (char c : text)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t piece = data[0] % 16 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    TFrameReader reader(4096);
    std::string message;
    try {
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Feed(stream.substr(at, piece));
            while (reader.Next(message)) {
                FUZZ_CHECK(message.size() <= 4096);
                TFrameReader again;
                again.Feed(FrameMessage(message));
                std::string back;
                FUZZ_CHECK(again.Next(back) && back == message && again.Pending() == 0);
                try {
                    const TTabEvent event = ParseTabEvent(message);
                    CheckText(event.URL);
                    CheckText(event.OpenerURL);
                    CheckText(event.Title);
                } catch (const TProtocolError&) {
                }
            }
        }
    } catch (const TProtocolError&) {
        // An oversized length: the stream cannot be followed past it.
    }
    return 0;
}
