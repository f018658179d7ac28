#include "support/version_stamp.h"

#include "support/log_file.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/text_format.h"

namespace vellomar {

TVersionStamp AppVersion;

namespace {

bool IsSeparator(char c) {
    return c == '.' || c == ',';
}

}  // namespace

void ParseVersionText(std::string_view text, int16_t (&numbers)[4]) {
    int found = 0;
    size_t i = 0;
    for (auto& n : numbers)
        n = 0;
    while (i < text.size() && found < 4) {
        while (i < text.size() && IsSeparator(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !IsSeparator(text[i]))
            ++i;
        if (i > start) {
            // Only the low 16 bits are kept, as in the stored record.
            numbers[found++] = static_cast<int16_t>(static_cast<uint16_t>(
                static_cast<uint32_t>(Int32OrDefault(text.substr(start, i - start), 0))));
        }
    }
}

TVersionStamp VersionStampFrom(const std::optional<TVersionResource>& resource) {
    TVersionStamp stamp;
    if (!resource)
        return stamp;
    std::string text = resource->FileVersion;
    if (text.empty()) {
        text = Format("%d.%d.%d.%d", {uint32_t{resource->Fixed[0]}, uint32_t{resource->Fixed[1]},
                                      uint32_t{resource->Fixed[2]}, uint32_t{resource->Fixed[3]}});
    }
    int16_t numbers[4];
    ParseVersionText(text, numbers);
    stamp.Major = numbers[0];
    stamp.Minor = numbers[1];
    stamp.Release = numbers[2];
    stamp.Build = numbers[3];
    stamp.ProductName = resource->ProductName.substr(0, kMaxProductName);
    return stamp;
}

void ReadVersionStamp(TVersionReader& reader, const std::string& programPath) {
    AppVersion = VersionStampFrom(reader.Read(programPath));
}

void LogVersionStamp(const std::string& programPath) {
    AppLog->WriteLine(
        LogLevelInfo,
        Format("File %s Version(%d.%d.%d.%d)",
               {ExtractFileName(programPath), int32_t{AppVersion.Major}, int32_t{AppVersion.Minor},
                int32_t{AppVersion.Release}, int32_t{AppVersion.Build}}),
        false);
}

std::string VersionText() {
    return Format("%s %d.%d (%d)", {AppVersion.ProductName, int32_t{AppVersion.Major},
                                    int32_t{AppVersion.Release}, int32_t{AppVersion.Build}});
}

}  // namespace vellomar
