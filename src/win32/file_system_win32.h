#pragma once
// The file system of the Windows program: 64-bit file positions, FlushFileBuffers, and
// MoveFileEx with write-through to replace a list file in one step; names in UTF-8 opened
// through the wide calls, so a folder in any script works.
#include "support/file_system.h"

namespace vellomar::win32 {

class TWin32FileSystem : public TFileSystem {
public:
    int64_t SeekEnd(std::FILE* file) override;
    void Write(std::FILE* file, const void* data, size_t size, const std::string& name) override;
    void Sync(std::FILE* file, const std::string& name) override;
    void Replace(const std::string& from, const std::string& to) override;
    // "<path>.<process id>.tmp"
    std::string TempName(const std::string& path) override;
    std::FILE* Open(const std::string& name, const char* mode) override;
    void Remove(const std::string& name) override;
    bool CreateFolder(const std::string& name) override;
};

}  // namespace vellomar::win32
