#pragma once
// A file system that fails on request, over a real one: a disk that fills up after so many
// bytes, a write-through that fails, a replace that the system refuses.
#include <cstdint>

#include "support/file_system.h"

namespace vellomar::sim {

class TFaultyFileSystem : public TFileSystem {
public:
    explicit TFaultyFileSystem(TFileSystem& real) : real_(real) {}

    // Writes fail with "disk full" once this many more bytes were written; -1: never.
    int64_t BytesUntilFull = -1;
    bool FailSync = false;
    bool FailReplace = false;
    int Failures = 0;  // how many calls failed on request

    int64_t SeekEnd(std::FILE* file) override { return real_.SeekEnd(file); }
    void Write(std::FILE* file, const void* data, size_t size, const std::string& name) override;
    void Sync(std::FILE* file, const std::string& name) override;
    void Replace(const std::string& from, const std::string& to) override;
    std::string TempName(const std::string& path) override { return real_.TempName(path); }

private:
    TFileSystem& real_;
};

}  // namespace vellomar::sim
