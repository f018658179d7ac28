#include "sim/posix_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/text_format.h"

namespace vellomar::sim {

namespace {

[[noreturn]] void Throw(const char* what, const std::string& name, int error) {
    throw std::runtime_error(
        Format("%s \"%s\". %s", {what, name, std::string(std::strerror(error))}));
}

}  // namespace

int64_t TPosixFileSystem::SeekEnd(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    return static_cast<int64_t>(ftello(file));
}

void TPosixFileSystem::Write(std::FILE* file, const void* data, size_t size,
                             const std::string& name) {
    if (std::fwrite(data, 1, size, file) != size)
        Throw("Cannot write file", name, errno);
}

void TPosixFileSystem::Sync(std::FILE* file, const std::string& name) {
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0)
        Throw("Cannot write file", name, errno);
}

void TPosixFileSystem::Replace(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        Throw("Cannot create file", to, errno);
    // The rename lives in the folder: without this it may be lost in a power cut.
    std::string folder = std::filesystem::path(to).parent_path().string();
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        Throw("Cannot create file", to, errno);
    int result = fsync(fd);
    int error = errno;
    close(fd);
    if (result != 0)
        Throw("Cannot create file", to, error);
}

std::string TPosixFileSystem::TempName(const std::string& path) {
    return path + "." + std::to_string(getpid()) + ".tmp";
}

}  // namespace vellomar::sim
