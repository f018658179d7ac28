#include "sim/faulty_file_system.h"

#include "support/texts.h"

namespace vellomar::sim {

void TFaultyFileSystem::Write(std::FILE* file, const void* data, size_t size,
                              const std::string& name) {
    if (BytesUntilFull >= 0 && static_cast<int64_t>(size) > BytesUntilFull) {
        // What fits goes to the file first, as on a disk that fills up mid-write.
        real_.Write(file, data, static_cast<size_t>(BytesUntilFull), name);
        BytesUntilFull = 0;
        ++Failures;
        throw TTextError(
            TText(IDS_ERR_WRITE_FILE, {name, "There is not enough space on the disk."}));
    }
    real_.Write(file, data, size, name);
    if (BytesUntilFull >= 0)
        BytesUntilFull -= static_cast<int64_t>(size);
}

void TFaultyFileSystem::Sync(std::FILE* file, const std::string& name) {
    if (FailSync) {
        ++Failures;
        throw TTextError(TText(IDS_ERR_WRITE_FILE, {name, "Injected fault."}));
    }
    real_.Sync(file, name);
}

void TFaultyFileSystem::Replace(const std::string& from, const std::string& to) {
    if (FailReplace) {
        ++Failures;
        throw TTextError(TText(IDS_ERR_CREATE_FILE, {to, "Injected fault."}));
    }
    real_.Replace(from, to);
}

}  // namespace vellomar::sim
