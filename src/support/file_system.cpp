#include "support/file_system.h"

#include <cerrno>
#include <cstdio>

#include "support/texts.h"

namespace vellomar {

TFileSystem* FileSystem = nullptr;

std::FILE* TFileSystem::Open(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

void TFileSystem::Remove(const std::string& name) {
    std::remove(name.c_str());
}

bool TFileSystem::CreateFolder(const std::string&) {
    // The C library makes no folders, and std::filesystem would bring its locales into the
    // program: the platform's file system does it.
    return false;
}

TFileSystem& Files() {
    static TStdioFileSystem stdio;
    return FileSystem ? *FileSystem : stdio;
}

bool FolderWritable(const std::string& fileName) {
    const std::string probe = Files().TempName(fileName);
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file)
        return false;
    std::fclose(file);
    std::remove(probe.c_str());
    return true;
}

int64_t TStdioFileSystem::SeekEnd(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

void TStdioFileSystem::Write(std::FILE* file, const void* data, size_t size,
                             const std::string& name) {
    if (std::fwrite(data, 1, size, file) != size)
        throw TTextError(TText(IDS_ERR_WRITE_FILE, {name, ErrnoReason(errno)}));
}

void TStdioFileSystem::Sync(std::FILE* file, const std::string& name) {
    if (std::fflush(file) != 0)
        throw TTextError(TText(IDS_ERR_WRITE_FILE, {name, ErrnoReason(errno)}));
}

void TStdioFileSystem::Replace(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw TTextError(TText(IDS_ERR_CREATE_FILE, {to, ErrnoReason(errno)}));
}

}  // namespace vellomar
