#pragma once
// The program's own version: read once at start-up from its version resource, it names the
// settings key, heads the log and titles the tray hint and the about box.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar {

struct TVersionStamp {
    int16_t Major = 0;
    int16_t Minor = 0;
    int16_t Release = 0;
    int16_t Build = 0;
    std::string ProductName;  // at most kMaxProductName bytes
};

constexpr size_t kMaxProductName = 23;

// What the platform reads out of a file's version resource.
struct TVersionResource {
    std::string FileVersion;  // "FileVersion" of the first translation
    std::string ProductName;  // "ProductName" of the first translation
    uint16_t Fixed[4] = {};   // the fixed block's file version, most significant first
};

class TVersionReader {
public:
    virtual ~TVersionReader() = default;
    // nullopt when the file has no readable version resource.
    virtual std::optional<TVersionResource> Read(const std::string& fileName) = 0;
};

// Splits at commas and dots (runs count as one), converts each of the first four pieces as a
// signed decimal after leading blanks (0 when not wholly a number) and keeps 16 bits.
void ParseVersionText(std::string_view text, int16_t (&numbers)[4]);
TVersionStamp VersionStampFrom(const std::optional<TVersionResource>& resource);

// Fills AppVersion from the program's own file; zeros and "" without a resource.
void ReadVersionStamp(TVersionReader& reader, const std::string& programPath);
// "File %s Version(%d.%d.%d.%d)" at LogLevelInfo, unstamped.
void LogVersionStamp(const std::string& programPath);
// "%s %d.%d (%d)": product name, Major, Release, Build.
std::string VersionText();

extern TVersionStamp AppVersion;

}  // namespace vellomar
