// The number reader and the version text reader against references written from their rules.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "support/numbers.h"
#include "support/version_stamp.h"

using namespace vellomar;
using namespace vellomar::fuzz;

namespace {

// Pieces between runs of "." and ",", empty ones dropped; the first four read as numbers
// (0 when a piece is not one) and kept in 16 bits.
void ReferenceVersion(std::string_view text, int16_t (&numbers)[4]) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '.' || c == ',')
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    int found = 0;
    for (auto& n : numbers)
        n = 0;
    for (const std::string& piece : pieces) {
        if (piece.empty() || found == 4)
            continue;
        int32_t value = 0;
        numbers[found++] = Low16(ReferenceInt32(piece, value) ? value : 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    int32_t expected = 0x5A5A5A5A;
    bool expectedOk = ReferenceInt32(text, expected);
    int32_t value = 0x5A5A5A5A;
    bool ok = ParseInt32(text, value);
    FUZZ_CHECK(ok == expectedOk);
    if (ok)
        FUZZ_CHECK(value == expected);
    else
        FUZZ_CHECK(value == 0x5A5A5A5A);  // a failed read leaves the number alone
    FUZZ_CHECK(Int32OrDefault(text, -7) == (ok ? value : -7));

    int16_t numbers[4];
    int16_t reference[4];
    ParseVersionText(text, numbers);
    ReferenceVersion(text, reference);
    for (int n = 0; n < 4; ++n)
        FUZZ_CHECK(numbers[n] == reference[n]);

    // The whole stamp: the text as the file version, its head as the product name.
    TVersionResource resource;
    resource.FileVersion = std::string(text);
    resource.ProductName = std::string(text.substr(0, 40));
    TVersionStamp stamp = VersionStampFrom(resource);
    FUZZ_CHECK(stamp.Major == reference[0] && stamp.Minor == reference[1] &&
               stamp.Release == reference[2] && stamp.Build == reference[3]);
    FUZZ_CHECK(stamp.ProductName == text.substr(0, kMaxProductName));

    // Without a file version text the fixed block's numbers come through unchanged.
    if (size >= 8) {
        TVersionResource fixed;
        for (int n = 0; n < 4; ++n)
            fixed.Fixed[n] = static_cast<uint16_t>(data[2 * n] | data[2 * n + 1] << 8);
        TVersionStamp fromFixed = VersionStampFrom(fixed);
        FUZZ_CHECK(fromFixed.Major == static_cast<int16_t>(fixed.Fixed[0]) &&
                   fromFixed.Minor == static_cast<int16_t>(fixed.Fixed[1]) &&
                   fromFixed.Release == static_cast<int16_t>(fixed.Fixed[2]) &&
                   fromFixed.Build == static_cast<int16_t>(fixed.Fixed[3]));
    }
    FUZZ_CHECK(VersionStampFrom(std::nullopt).ProductName.empty());
    return 0;
}
