#pragma once
// The few file operations whose safe form depends on the system: the end of a file past 2 GiB,
// writing through to the disk, and putting a new file in the place of an old one in one step.
// The portable code opens, writes and closes its files with the C library and asks this seam
// for the rest. The start-up code installs the system's own; without one, the C library's
// plain forms are used.
#include <cstdint>
#include <cstdio>
#include <string>

namespace vellomar {

class TFileSystem {
public:
    virtual ~TFileSystem() = default;
    // Moves to the end of the file and returns its size in bytes; -1 when that fails.
    virtual int64_t SeekEnd(std::FILE* file) = 0;
    // Writes all size bytes or throws "Cannot write file "name". <reason>".
    virtual void Write(std::FILE* file, const void* data, size_t size, const std::string& name) = 0;
    // Hands everything written so far to the disk itself, not only to the system's cache;
    // throws as Write does.
    virtual void Sync(std::FILE* file, const std::string& name) = 0;
    // Puts the complete, closed file `from` in the place of `to` in one step, replacing any
    // file there: at every moment, a power cut included, `to` holds either its old contents or
    // the new ones. Throws "Cannot create file "to". <reason>"; `from` then stays as it was.
    virtual void Replace(const std::string& from, const std::string& to) = 0;
    // The temporary file beside path in which a save writes the new file: a name of the
    // running process's own, where the system gives one.
    virtual std::string TempName(const std::string& path) { return path + ".tmp"; }
    // std::fopen and std::remove for a name in UTF-8, which the C library of Windows would read
    // in the ANSI code page; errno tells why an open failed.
    virtual std::FILE* Open(const std::string& name, const char* mode);
    virtual void Remove(const std::string& name);
    // Makes the folder unless it exists; false when it is not there afterwards (always, where
    // the file system makes no folders). Its parent must exist.
    virtual bool CreateFolder(const std::string& name);
};

// The C library alone: no write-through, and where rename will not replace a file, no
// replace at all. Right for nothing but a build without a system of its own installed.
class TStdioFileSystem : public TFileSystem {
public:
    int64_t SeekEnd(std::FILE* file) override;
    void Write(std::FILE* file, const void* data, size_t size, const std::string& name) override;
    void Sync(std::FILE* file, const std::string& name) override;
    void Replace(const std::string& from, const std::string& to) override;
};

// Whether a file can be created in the folder of the file name: tried with a temporary file
// beside it, removed at once.
bool FolderWritable(const std::string& fileName);

// The installed file system, or null.
extern TFileSystem* FileSystem;
// The installed file system, else the C library's.
TFileSystem& Files();

}  // namespace vellomar
