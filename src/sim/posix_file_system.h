#pragma once
// The file system of the Linux build that the tests and benchmarks run: fsync for the file,
// rename, then fsync for the folder, so that the new name itself survives a power cut.
#include "support/file_system.h"

namespace vellomar::sim {

class TPosixFileSystem : public TFileSystem {
public:
    int64_t SeekEnd(std::FILE* file) override;
    void Write(std::FILE* file, const void* data, size_t size, const std::string& name) override;
    void Sync(std::FILE* file, const std::string& name) override;
    void Replace(const std::string& from, const std::string& to) override;
    // "<path>.<process id>.tmp"
    std::string TempName(const std::string& path) override;
    bool CreateFolder(const std::string& name) override;
};

}  // namespace vellomar::sim
