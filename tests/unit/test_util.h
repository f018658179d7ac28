#pragma once
// Shared fixtures: a temporary folder per test, whole-file reads, the program's singletons.
#include <filesystem>
#include <string>

#include "sim/fake_clock.h"
#include "sim/mem_registry.h"
#include "sim/posix_file_system.h"
#include "support/log_file.h"
#include "support/reg_proc.h"

namespace vellomar::test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string ReadFileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const std::string& bytes);

// Sets AppLog, SharedRegistry and the file system for one test and clears them afterwards.
class ProgramSingletons {
public:
    explicit ProgramSingletons(const TempDir& dir);
    ~ProgramSingletons();
    sim::TFakeClock clock;
    sim::TMemRegistry registry;
    TSharedRegistry shared{registry};
    sim::TPosixFileSystem files;
    TLogFile log;
};

}  // namespace vellomar::test
