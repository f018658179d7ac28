// The list file: a 4-byte version, a 4-byte signed count, then per record a signed 16-bit
// length and that many bytes of record text. Little-endian, no padding, no end marker.
// Version 1 holds the texts in the system's ANSI code page, version 2 in UTF-8.
//
// Leftovers and recovery. A save writes a temporary file of its own process beside the list
// and moves it into place in one step, so the list file itself is always whole as far as we
// are concerned; what can tear it is a power cut (NTFS may keep the size and lose the data)
// or another program. The list file, whenever it reads whole, is the list: ".tmp" and ".old"
// copies beside it (what an earlier version's two-step save left) are then out of date and
// are removed, at that load and after every successful save. So a ".tmp" or ".old" that is
// still there when the list file is missing, empty or torn is newer than the list file was
// at its last successful save (it comes from a save cut off since), and it is taken; a list
// file the user deleted by hand stays deleted.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "lists/win_descr.h"
#include "support/code_page.h"
#include "support/file_system.h"
#include "support/log_file.h"
#include "support/options.h"
#include "support/paths.h"
#include "support/reg_proc.h"
#include "support/text_format.h"
#include "support/texts.h"
#include "support/utf8.h"
#include "support/version_stamp.h"

namespace vellomar {

namespace {

// The version that earlier copies of the program write and read: texts in the ANSI code page.
constexpr uint32_t kAnsiVersion = 1;
// Texts in UTF-8.
constexpr uint32_t kUtf8Version = 2;

// The versions this program reads. Version 0 is no version: a header of zeros is what a
// power cut leaves of a file, read as torn.
bool KnownFileVersion(uint32_t version) {
    return version == kAnsiVersion || version == kUtf8Version;
}

constexpr size_t kChunk = 64 * 1024;

class TFileHandle {
public:
    explicit TFileHandle(std::FILE* file) : file_(file) {}
    ~TFileHandle() {
        if (file_)
            std::fclose(file_);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    std::FILE* get() const { return file_; }
    // Closes now and tells whether everything buffered reached the system.
    bool Close() {
        std::FILE* file = file_;
        file_ = nullptr;
        return std::fclose(file) == 0;
    }

private:
    std::FILE* file_;
};

// Reads through a buffer of its own, so that the many small pieces of a list file cost a copy
// each rather than a library call each.
class TChunkReader {
public:
    explicit TChunkReader(std::FILE* file) : file_(file) {}

    // Fills dest completely, or returns false at the end of the data (or at a read error,
    // which Failed tells apart).
    bool Read(char* dest, size_t size) {
        while (size > 0) {
            if (pos_ == end_ && !Refill())
                return false;
            size_t n = std::min(size, end_ - pos_);
            std::memcpy(dest, buffer_.data() + pos_, n);
            pos_ += n;
            consumed_ += n;
            dest += n;
            size -= n;
        }
        return true;
    }

    // Sets text to the next size bytes; straight from the buffer when they are all there.
    bool ReadText(std::string& text, size_t size) {
        if (end_ - pos_ >= size) {
            text.assign(buffer_.data() + pos_, size);
            pos_ += size;
            consumed_ += size;
            return true;
        }
        text.resize(size);
        return Read(text.data(), size);
    }

    bool Failed() const { return std::ferror(file_) != 0; }
    // Nothing at all came from the file.
    bool Empty() const { return total_ == 0; }
    // Bytes handed out so far.
    size_t Consumed() const { return consumed_; }

private:
    bool Refill() {
        pos_ = 0;
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        total_ += end_;
        return end_ > 0;
    }

    std::FILE* file_;
    std::array<char, kChunk> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    size_t total_ = 0;
    size_t consumed_ = 0;
};

uint32_t Little32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void PutLittle32(std::string& out, uint32_t v) {
    char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                 static_cast<char>(v >> 24)};
    out.append(b, 4);
}

void PutLittle16(std::string& out, uint16_t v) {
    char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.append(b, 2);
}

// The path the save's log line names: the autostart entry's folder when that entry exists
// (with or without double quotes around the program's path), else the program's folder. A copy
// installed per machine keeps its lists in the user's own folder, which the line names then.
std::string LoggedListPath(const std::string& fileName) {
    if (!DataFolder.empty())
        return DataDirFile(fileName);
    std::string entry = AutoStartEntry();
    if (entry.empty())
        return AppDirFile(fileName);
    std::string_view program = entry;
    if (program.front() == '"') {
        program.remove_prefix(1);
        program = program.substr(0, program.find('"'));
    }
    return ExtractFilePath(program) + fileName;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Whether the list can be written in the old version, so that an earlier copy of the program
// still reads it whole: every text has its place in the ANSI code page.
bool AllFitTheAnsiCodePage(const std::vector<std::string>& records) {
    std::string scratch;
    for (const std::string& record : records)
        if (!IsAscii(record) && !Ansi().FromUtf8(record, scratch))
            return false;
    return true;
}

// A record text as the file's version holds it, in the program's UTF-8: the old version's
// code page converted, and whatever is not UTF-8 in a new file replaced, so that no list or
// mask ever holds invalid text.
void DecodeRecordText(uint32_t version, std::string& text) {
    if (IsAscii(text))
        return;
    if (version == kAnsiVersion) {
        std::string utf8;
        Ansi().ToUtf8(text, utf8);
        text = std::move(utf8);
    } else if (!IsValidUtf8(text)) {
        text = ValidUtf8(text);
    }
}

// Removes a temporary file that did not make it into place, whatever went wrong.
class TTempFile {
public:
    explicit TTempFile(std::string name) : name_(std::move(name)) {}
    ~TTempFile() {
        if (!placed_)
            Files().Remove(name_);
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    void Placed() { placed_ = true; }

private:
    std::string name_;
    bool placed_ = false;
};

// Writes the whole file beside path, hands it to the disk, and only then puts it in the place
// of the old one in a single step: a failure or a kill at any moment leaves either the old
// file or the new one at path, never a part of one and never none.
void WriteListFile(const std::string& path, const std::vector<std::string>& records) {
    TFileSystem& files = Files();
    // A name of this process's own: a second copy of the program saving the same list at the
    // same moment cannot truncate or mix into the file we are writing.
    const std::string tempName = files.TempName(path);
    std::FILE* opened = files.Open(tempName, "wb");
    if (!opened)
        throw TTextError(TText(IDS_ERR_CREATE_FILE, {path, ErrnoReason(errno)}));
    // Declared before the handle, so the file is closed before it is removed.
    TTempFile temp(tempName);
    TFileHandle file(opened);
    // We hand over whole chunks; a second buffer would only copy them once more.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    std::string buffer;
    buffer.reserve(kChunk + 2 + kMaxRecordText);
    auto flush = [&] {
        if (!buffer.empty())
            files.Write(file.get(), buffer.data(), buffer.size(), path);
        buffer.clear();
    };

    const bool ansi = AllFitTheAnsiCodePage(records);
    PutLittle32(buffer, ansi ? kAnsiVersion : kUtf8Version);
    PutLittle32(buffer, static_cast<uint32_t>(records.size()));
    std::string encoded;
    for (const std::string& record : records) {
        const std::string* text = &record;
        if (ansi && !IsAscii(record)) {
            Ansi().FromUtf8(record, encoded);
            if (encoded.size() > kMaxRecordText)
                Ansi().FromUtf8(FitRecordText(record), encoded);
            text = &encoded;
        } else if (record.size() > kMaxRecordText) {
            encoded = FitRecordText(record);
            text = &encoded;
        }
        PutLittle16(buffer, static_cast<uint16_t>(text->size()));
        buffer.append(*text);
        if (buffer.size() >= kChunk)
            flush();
    }
    flush();
    files.Sync(file.get(), path);
    if (!file.Close())
        throw TTextError(TText(IDS_ERR_WRITE_FILE, {path, ErrnoReason(errno)}));

    files.Replace(tempName, path);
    temp.Placed();
}

enum class TReadResult { Missing, Empty, Partial, Complete, UnknownVersion };

// Appends the records of the file at path. Complete: a known version, exactly the announced
// entries, nothing after them. Partial (torn): fewer entries than counted, bytes after them, or
// a header of zeros; it still gives the whole entries it holds, but not empty entries at its
// end, which are what a zero-filled tail reads as. UnknownVersion appends nothing and tells
// the version.
TReadResult ReadListFile(const std::string& path, std::vector<std::string>& items,
                         uint32_t* version = nullptr) {
    TFileHandle file(Files().Open(path, "rb"));
    if (!file.get()) {
        if (errno == ENOENT)
            return TReadResult::Missing;
        throw TTextError(TText(IDS_ERR_OPEN_FILE, {path, ErrnoReason(errno)}));
    }

    const size_t before = items.size();
    std::setvbuf(file.get(), nullptr, _IONBF, 0);  // the reader has its own buffer
    TChunkReader reader(file.get());
    bool complete = false;
    bool zeros = false;
    unsigned char header[8];
    if (reader.Read(reinterpret_cast<char*>(header), sizeof header)) {
        const uint32_t fileVersion = Little32(header);
        if (version)
            *version = fileVersion;
        if (fileVersion != 0 && !KnownFileVersion(fileVersion)) {
            if (reader.Failed())
                throw TTextError(TText(IDS_ERR_READ_FILE, {path, ErrnoReason(errno)}));
            return TReadResult::UnknownVersion;
        }
        zeros = fileVersion == 0;
        // The version tells how the texts are encoded. The count is only an upper bound: the data
        // may end sooner, so nothing is reserved from it.
        int32_t count = static_cast<int32_t>(Little32(header + 4));
        int32_t i = 0;
        for (; i < count; ++i) {
            unsigned char length[2];
            if (!reader.Read(reinterpret_cast<char*>(length), sizeof length))
                break;
            int16_t size = static_cast<int16_t>(length[0] | length[1] << 8);
            std::string text;
            if (size > 0 && !reader.ReadText(text, static_cast<size_t>(size)))
                break;  // a record cut off by the end of the file is not a record
            DecodeRecordText(fileVersion, text);
            items.push_back(std::move(text));
        }
        char extra;
        complete = !zeros && i >= count && !reader.Read(&extra, 1);
    }
    if (reader.Failed()) {
        int error = errno;
        items.resize(before);
        throw TTextError(TText(IDS_ERR_READ_FILE, {path, ErrnoReason(error)}));
    }
    if (complete)
        return TReadResult::Complete;
    if (reader.Empty())
        return TReadResult::Empty;
    while (items.size() > before && items.back().empty())
        items.pop_back();
    return TReadResult::Partial;
}

bool FileExists(const std::string& path) {
    TFileHandle file(Files().Open(path, "rb"));
    return file.get() || errno != ENOENT;
}

// "<path>.damaged", or the first of "<path>.damaged.2", ".3", ... that is free: a file kept
// aside is never replaced.
std::string FreeDamagedName(const std::string& path) {
    std::string name = path + ".damaged";
    for (int n = 2; FileExists(name); ++n)
        name = Format("%s.damaged.%d", {path, n});
    return name;
}

// The ".tmp" and ".old" copies beside a list file that has just read or been written whole.
void RemoveOutdatedCopies(const std::string& path) {
    for (const char* suffix : {".tmp", ".old"})
        Files().Remove(path + suffix);
}

// A complete ".tmp" (a save's new file) or else ".old" (the file before it) beside the list
// file takes its place; a torn list file is first kept aside. A file is only ever moved,
// never deleted.
bool RecoverListFile(const std::string& path, std::vector<std::string>& items, bool torn) {
    for (const char* suffix : {".tmp", ".old"}) {
        const std::string candidate = path + suffix;
        std::vector<std::string> found;
        TReadResult result;
        try {
            result = ReadListFile(candidate, found);
        } catch (const std::runtime_error&) {
            continue;  // an unreadable leftover is no copy to recover
        }
        if (result != TReadResult::Complete)
            continue;
        AppLog->WriteLine(LogLevelInfo, Format("Recovered %s from %s", {path, candidate}), true);
        try {
            if (torn) {
                const std::string aside = FreeDamagedName(path);
                Files().Replace(path, aside);
                AppLog->WriteLine(LogLevelInfo, Format("Kept %s as %s", {path, aside}), true);
            }
            Files().Replace(candidate, path);
        } catch (const std::runtime_error&) {
            // A folder we cannot write: the list is read from where it stands.
        }
        items.insert(items.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
        return true;
    }
    return false;
}

// What the user is told of a torn list file whose whole records were taken.
TText DamagedNotice(const std::string& path, size_t whole, const std::string& aside) {
    if (whole == 0)
        return TText{IDS_NOTICE_DAMAGED_EMPTY, {path, aside}};
    if (whole == 1)
        return TText{IDS_NOTICE_DAMAGED_ONE, {path, aside}};
    return TText{IDS_NOTICE_DAMAGED_MANY, {path, std::to_string(whole), aside}};
}

// Appends the list at path, recovering it where it is missing, empty or torn. Returns what
// the user is to be told once: no text (id 0) for nothing. Throws when the file cannot be read or
// has a version this program does not know, with nothing appended: the file is then to be kept as
// it is.
TText LoadListFile(const std::string& path, std::vector<std::string>& items) {
    std::vector<std::string> found;
    uint32_t version = 0;
    TReadResult result;
    try {
        result = ReadListFile(path, found, &version);
    } catch (const std::runtime_error& e) {
        throw TTextError(TText(IDS_ERR_KEPT_AS_IT_IS, {ErrorText(e)}));
    }
    TText notice;
    switch (result) {
        case TReadResult::Complete:
            RemoveOutdatedCopies(path);
            break;
        case TReadResult::Missing:
        case TReadResult::Empty:
            RecoverListFile(path, found, false);  // else the first run: no list yet
            break;
        case TReadResult::UnknownVersion:
            throw TTextError(TText(IDS_ERR_KEPT_AS_IT_IS,
                                   {TText(IDS_ERR_NEWER_LIST, {path, std::to_string(version)})}));
        case TReadResult::Partial: {
            std::vector<std::string> whole;
            if (RecoverListFile(path, whole, true)) {
                found = std::move(whole);
                break;
            }
            // No whole copy: the whole records are taken, and the file goes aside untouched
            // so that the next save can write the list without losing what it still holds.
            const std::string aside = FreeDamagedName(path);
            try {
                Files().Replace(path, aside);
            } catch (const std::runtime_error& e) {
                throw TTextError(TText(IDS_ERR_KEPT_AS_IT_IS,
                                       {TText(IDS_ERR_NOT_KEPT_ASIDE, {path, ErrorText(e)})}));
            }
            AppLog->WriteLine(LogLevelInfo, Format("Kept damaged %s as %s", {path, aside}), true);
            notice = DamagedNotice(path, found.size(), aside);
            break;
        }
    }
    items.insert(items.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
    return notice;
}

}  // namespace

void TWinDescrList::LoadRecords(const std::string& fileName) {
    if (fileName.empty())
        return;
    TText notice;
    try {
        notice = LoadListFile(DataDirFile(fileName), items_);
    } catch (const std::runtime_error&) {
        NotLoaded = true;
        throw;
    }
    NotLoaded = false;
    if (notice.Id != 0) {
        Modified = true;  // the whole records are written back in the list file's place
        throw TTextError(notice);
    }
}

void TWinDescrList::SaveRecords(const std::string& fileName) {
    if (fileName.empty() || !Modified)
        return;
    const std::string path = DataDirFile(fileName);
    if (NotLoaded) {
        // The file could not be read when the list window was created: it is read now, and
        // what was added meanwhile goes after its records. Until then it is kept as it is.
        std::vector<std::string> found;
        TText notice;
        try {
            notice = LoadListFile(path, found);
        } catch (const std::runtime_error& e) {
            if (!toldNotSaved_)
                AppLog->WriteLine(
                    LogLevelInfo,
                    Format("Not saved yet: %s", {std::string_view(e.what()).substr(
                                                    0, std::string_view(e.what()).find('\n'))}),
                    true);
            toldNotSaved_ = true;
            return;
        }
        if (notice.Id != 0)
            AppLog->WriteLine(LogLevelInfo, notice.English(), true);
        AppLog->WriteLine(LogLevelInfo, Format("Loaded %s at last", {path}), true);
        items_.insert(items_.begin() + fixed_, std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
        NotLoaded = false;
    }
    // The administrator's records are the policy's, not the user's file's.
    const std::vector<std::string> own(items_.begin() + fixed_, items_.end());
    const int32_t count = static_cast<int32_t>(own.size());
    AppLog->WriteLine(LogLevelTrace,
                      Format("Save %d Records To %s ", {count, LoggedListPath(fileName)}), true);
    WriteListFile(path, own);
    Modified = false;
    RemoveOutdatedCopies(path);
}

}  // namespace vellomar
