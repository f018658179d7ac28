#include "support/log_file.h"

#include <cstdio>
#include <stdexcept>

#include "support/file_system.h"
#include "support/paths.h"
#include "support/text_format.h"

namespace vellomar {

TLogFile* AppLog = nullptr;

namespace {

// Closes the stream on every path out, errors included.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file)
            std::fclose(file);
    }
};

[[noreturn]] void ThrowFileError(const char* what, const std::string& name) {
    throw std::runtime_error(Format("%s \"%s\"", {what, name}));
}

void WriteByteOrderMark(std::FILE* file, const std::string& name) {
    if (std::fwrite(kUtf8ByteOrderMark.data(), 1, kUtf8ByteOrderMark.size(), file) !=
        kUtf8ByteOrderMark.size())
        ThrowFileError("Cannot write log file", name);
}

void AppendTwoDigits(std::string& out, int value) {
    out.push_back(static_cast<char>('0' + (value / 10) % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

TLogFile::TLogFile(std::string fileName, bool keepContents, const TClock& clock)
    : FileName(std::move(fileName)), KeepContents(keepContents), clock_(clock) {
    // "wb" creates a missing file and empties an existing one; "ab" creates without emptying.
    FileCloser f{Files().Open(FileName, keepContents ? "ab" : "wb")};
    CannotCreate = !f.file;
    if (!f.file)
        return;
    if (Files().SeekEnd(f.file) == 0) {
        WriteByteOrderMark(f.file, FileName);
    } else {
        // Kept contents: a log that earlier copies wrote has no mark.
        std::fclose(f.file);
        f.file = Files().Open(FileName, "rb");
        char head[3] = {};
        notUtf8Yet_ = f.file && (std::fread(head, 1, sizeof head, f.file) != sizeof head ||
                                 std::string_view(head, sizeof head) != kUtf8ByteOrderMark);
    }
}

int32_t TLogFile::StampNumber(uint32_t textLength, uint32_t offset) {
    uint32_t check = 0;
    for (int shift = 0; shift < 32; shift += 4)
        check ^= (offset >> shift) & 0xFu;
    uint32_t packed = (offset << 12) | ((textLength & 0xFFu) << 4) | check;
    return static_cast<int32_t>(packed);
}

void TLogFile::WriteLine(int32_t level, std::string_view text, bool stamped) {
    if ((level & LevelMask) == 0 || CannotCreate)
        return;
    // "r+b" never creates the file: a deleted log stays deleted and the caller hears of it.
    FileCloser f{Files().Open(FileName, "r+b")};
    if (!f.file)
        ThrowFileError("Cannot open log file", FileName);
    int64_t offset = Files().SeekEnd(f.file);
    if (offset < 0)
        ThrowFileError("Cannot seek in log file", FileName);
    if (MaxSize > 0 && offset > MaxSize && !startingNext_) {
        std::fclose(f.file);  // Windows moves no file that is open
        f.file = nullptr;
        // When the file cannot be moved (someone holds it), it keeps growing, and the next line
        // tries again.
        StartNextFile();
        f.file = Files().Open(FileName, "r+b");
        if (!f.file)
            ThrowFileError("Cannot open log file", FileName);
        offset = Files().SeekEnd(f.file);
        if (offset < 0)
            ThrowFileError("Cannot seek in log file", FileName);
    }

    std::string line;
    if (notUtf8Yet_) {
        line.append(kLogContinuesInUtf8);
        line.append("\r\n");
        offset += static_cast<int64_t>(line.size());
        notUtf8Yet_ = false;
    }
    if (stamped) {
        TDateTimeParts t = DecodeDateTime(clock_.Now());
        AppendTwoDigits(line, t.Minute);
        line.push_back(TimeSeparator);
        AppendTwoDigits(line, t.Second);
        line.push_back(TimeSeparator);
        line.push_back(static_cast<char>('0' + t.Millisecond / 100));
        AppendTwoDigits(line, t.Millisecond % 100);
        line.push_back(TimeSeparator);
        if (!text.empty()) {
            FormatTo(
                line, "%d ",
                // The stamp keeps to 32 bits: the offset counts modulo 2^32.
                {StampNumber(static_cast<uint32_t>(text.size()), static_cast<uint32_t>(offset))});
        }
    }
    line.reserve(line.size() + text.size() + 2);
    line.append(text);
    line.append("\r\n");
    if (std::fwrite(line.data(), 1, line.size(), f.file) != line.size() || std::fflush(f.file) != 0)
        ThrowFileError("Cannot write log file", FileName);
}

void TLogFile::StartNextFile() {
    const std::string previous = FileName + ".1";
    try {
        Files().Replace(FileName, previous);
    } catch (const std::runtime_error&) {
        return;
    }
    {
        FileCloser f{Files().Open(FileName, "wb")};
        if (!f.file)
            ThrowFileError("Cannot create log file", FileName);
        WriteByteOrderMark(f.file, FileName);
    }
    notUtf8Yet_ = false;
    // However small the cap, these two lines start the new file.
    startingNext_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{startingNext_};
    WriteStartBanner();
    WriteLine(LogLevelAll, Format("Log continues from %s", {ExtractFileName(previous)}), true);
}

void TLogFile::WriteStartBanner() {
    TDateTimeParts t = DecodeDateTime(clock_.Now());
    std::string line(16, ' ');
    line.append("------ Start --- ");
    AppendTwoDigits(line, t.Day);
    line.push_back(DateSeparator);
    AppendTwoDigits(line, t.Month);
    line.push_back(DateSeparator);
    AppendTwoDigits(line, t.Year % 100);
    line.push_back(' ');
    AppendTwoDigits(line, t.Hour);
    line.push_back(TimeSeparator);
    AppendTwoDigits(line, t.Minute);
    line.push_back(TimeSeparator);
    AppendTwoDigits(line, t.Second);
    line.append(" ---");
    WriteLine(LogLevelAll, line, false);
}

std::string LogFileNameFor(std::string_view programPath) {
    return ChangeFileExt(programPath, ".LOG");
}

}  // namespace vellomar
