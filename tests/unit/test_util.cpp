/*
 * Helpers for tests that need real files and the program's globals: a temporary folder that is
 * removed with its object, whole-file reads and writes in binary that throw on failure, and a
 * fixture that points the globals at its own objects while it lives.
 */
#include "test_util.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vellomar::test {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("vellomar-test-" + std::to_string(rd()));
        // Returns false when the folder already exists, so a name in use is never shared and
        // another number is tried.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away the folder's rights, which would stop the removal. The error
    // codes keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + name);
}

ProgramSingletons::ProgramSingletons(const TempDir& dir)
    : log(dir.File("vellomar.LOG"), false, clock) {
    AppLog = &log;
    SharedRegistry = &shared;
    FileSystem = &files;
}

ProgramSingletons::~ProgramSingletons() {
    // The members are destroyed after this body, so the globals never point at a dead object.
    AppLog = nullptr;
    SharedRegistry = nullptr;
    FileSystem = nullptr;
}

}  // namespace vellomar::test
