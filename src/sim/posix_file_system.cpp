#include "sim/posix_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "support/texts.h"

namespace vellomar::sim {

namespace {

[[noreturn]] void Throw(TTextId what, const std::string& name, int error) {
    throw TTextError(TText(what, {name, ErrnoReason(error)}));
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
        Throw(IDS_ERR_WRITE_FILE, name, errno);
}

void TPosixFileSystem::Sync(std::FILE* file, const std::string& name) {
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0)
        Throw(IDS_ERR_WRITE_FILE, name, errno);
}

void TPosixFileSystem::Replace(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        Throw(IDS_ERR_CREATE_FILE, to, errno);
    // The rename lives in the folder: without this it may be lost in a power cut.
    std::string folder = std::filesystem::path(to).parent_path().string();
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        Throw(IDS_ERR_CREATE_FILE, to, errno);
    int result = fsync(fd);
    int error = errno;
    close(fd);
    if (result != 0)
        Throw(IDS_ERR_CREATE_FILE, to, error);
}

std::string TPosixFileSystem::TempName(const std::string& path) {
    return path + "." + std::to_string(getpid()) + ".tmp";
}

bool TPosixFileSystem::CreateFolder(const std::string& name) {
    std::error_code error;
    std::filesystem::create_directory(std::filesystem::path(name), error);
    return std::filesystem::is_directory(std::filesystem::path(name), error);
}

}  // namespace vellomar::sim
