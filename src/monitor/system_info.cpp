#include "monitor/system_info.h"

#include <stdexcept>

#include "support/log_file.h"
#include "support/reg_proc.h"
#include "support/text_format.h"

namespace vellomar {

namespace {

// A system value of an unexpected type is as good as missing here: start-up goes on.
std::string ReadSystemString(const char* key, const char* name) {
    try {
        return ReadRegString(TRegRoot::LocalMachine, key, name);
    } catch (const std::runtime_error&) {
        return {};
    }
}

}  // namespace

void LogSystemInfo() {
    const char* windows = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    const char* windowsNt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    std::string product = ReadSystemString(windows, "ProductName");
    std::string version, subVersion;
    if (!product.empty()) {
        version = ReadSystemString(windows, "VersionNumber");
        subVersion = ReadSystemString(windows, "SubVersionNumber");
    } else {
        product = ReadSystemString(windowsNt, "ProductName");
        version = ReadSystemString(windowsNt, "CurrentVersion");
        subVersion = ReadSystemString(windowsNt, "CurrentBuildNumber");
    }
    std::string explorer = ReadSystemString("SOFTWARE\\Microsoft\\Internet Explorer", "Version");
    AppLog->WriteLine(LogLevelInfo,
                      Format("OS Info: %s WinVersion=%s/%s\r\nIE Info: Ver=%s",
                             {product, version, subVersion, explorer}),
                      false);
}

}  // namespace vellomar
