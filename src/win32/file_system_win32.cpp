#include "win32/file_system_win32.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "support/text_format.h"
#include "support/texts.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryMs = 20;

// The system's own text for an error code, without its line break.
std::string SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? Utf8FromWide(buffer, length)
                              : Format("System error %d.", {static_cast<int32_t>(error)});
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

[[noreturn]] void Throw(TTextId what, const std::string& name, TText reason) {
    throw TTextError(TText(what, {name, std::move(reason)}));
}

}  // namespace

int64_t TWin32FileSystem::SeekEnd(std::FILE* file) {
    // fseek and ftell take a 32-bit long here: past 2 GiB they fail.
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return -1;
    return _ftelli64(file);
}

void TWin32FileSystem::Write(std::FILE* file, const void* data, size_t size,
                             const std::string& name) {
    if (std::fwrite(data, 1, size, file) != size)
        Throw(IDS_ERR_WRITE_FILE, name, ErrnoReason(errno));
}

void TWin32FileSystem::Sync(std::FILE* file, const std::string& name) {
    if (std::fflush(file) != 0)
        Throw(IDS_ERR_WRITE_FILE, name, ErrnoReason(errno));
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        Throw(IDS_ERR_WRITE_FILE, name, SystemErrorText(GetLastError()));
}

void TWin32FileSystem::Replace(const std::string& from, const std::string& to) {
    // One step, and not done until the new name is on the disk.
    // While another process replaces the same file (a second copy of the program saving the
    // same list) the system refuses for a moment: a few short tries get past that, and a file
    // held open for longer (a scanner, a viewer) still fails the save, which is tried again.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (attempt > 0)
            Sleep(kReplaceRetryMs);
        if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
            break;
    }
    Throw(IDS_ERR_CREATE_FILE, to, SystemErrorText(error));
}

std::string TWin32FileSystem::TempName(const std::string& path) {
    return path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
}

std::FILE* TWin32FileSystem::Open(const std::string& name, const char* mode) {
    return _wfopen(WideFromUtf8(name).c_str(), WideFromUtf8(mode).c_str());
}

void TWin32FileSystem::Remove(const std::string& name) {
    _wremove(WideFromUtf8(name).c_str());
}

bool TWin32FileSystem::CreateFolder(const std::string& name) {
    const std::wstring folder = WideFromUtf8(name);
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return true;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace vellomar::win32
