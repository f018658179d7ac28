#pragma once
#include "support/version_stamp.h"

namespace vellomar::win32 {

// Reads a file's version resource through version.dll.
class TWin32VersionReader : public TVersionReader {
public:
    std::optional<TVersionResource> Read(const std::string& fileName) override;
};

}  // namespace vellomar::win32
