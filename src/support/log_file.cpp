#include "support/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "support/file_system.h"
#include "support/paths.h"
#include "support/text_format.h"

namespace vellomar {

TLogFile* AppLog = nullptr;

namespace {

constexpr double kMoveRetrySeconds = 60;

// Closes the stream on every path out, errors included.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file)
            std::fclose(file);
    }
};

[[noreturn]] void ThrowFileError(TTextId what, const std::string& name) {
    throw TTextError(TText(what, {name}));
}

void WriteByteOrderMark(std::FILE* file, const std::string& name) {
    if (std::fwrite(kUtf8ByteOrderMark.data(), 1, kUtf8ByteOrderMark.size(), file) !=
        kUtf8ByteOrderMark.size())
        ThrowFileError(IDS_ERR_LOG_WRITE, name);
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

TLogFile::~TLogFile() {
    if (held_)
        std::fclose(held_);
}

TLogBatch::TLogBatch(TLogFile* log) : log_(log) {
    if (log_)
        ++log_->batches_;
}

TLogBatch::~TLogBatch() {
    if (!log_ || --log_->batches_ > 0 || !log_->held_)
        return;
    std::fclose(log_->held_);
    log_->held_ = nullptr;
}

int32_t TLogFile::StampNumber(uint32_t textLength, uint32_t offset) {
    uint32_t check = 0;
    for (int shift = 0; shift < 32; shift += 4)
        check ^= (offset >> shift) & 0xFu;
    uint32_t packed = (offset << 12) | ((textLength & 0xFFu) << 4) | check;
    return static_cast<int32_t>(packed);
}

TText TLogFile::TakeFailure() {
    if (Failure.Empty() || failureTaken_)
        return {};
    failureTaken_ = true;
    return Failure;
}

void TLogFile::NoteFailure(TText text) {
    if (Failure.Empty())
        Failure = std::move(text);
}

void TLogFile::WriteLine(int32_t level, std::string_view text, bool stamped) {
    if ((level & LevelMask) == 0 || CannotCreate)
        return;
    try {
        WriteOrThrow(level, text, stamped);
    } catch (const std::exception& e) {
        NoteFailure(ErrorText(e));
    }
}

// Runs a line of the log's own while the cap is not looked at, so that however small the cap,
// the lines that start or stop a file are written.
template <typename Lines>
void WithoutCap(bool& flag, const Lines& lines) {
    const bool was = flag;
    flag = true;
    struct Done {
        bool& flag;
        bool was;
        ~Done() { flag = was; }
    } done{flag, was};
    lines();
}

void TLogFile::WriteOrThrow(int32_t /*level*/, std::string_view text, bool stamped) {
    if (stopped_ && !startingNext_ && clock_.Now() < nextMoveTry_)
        return;  // the line that says why the log stopped is already there
    // The file an earlier line of this batch left open, taken: it is closed on every path out
    // but the one that gives it back.
    FileCloser f{held_};
    held_ = nullptr;
    // "r+b" never creates the file, so that a missing one is known as such...
    if (!f.file)
        f.file = Files().Open(FileName, "r+b");
    if (!f.file && errno == ENOENT && !startingNext_) {
        // ...and started again as at the start: deleted by the user or a cleaner while we run.
        {
            FileCloser created{Files().Open(FileName, "ab")};
            if (!created.file)
                ThrowFileError(IDS_ERR_LOG_CREATE, FileName);
            if (Files().SeekEnd(created.file) == 0)
                WriteByteOrderMark(created.file, FileName);
            notUtf8Yet_ = false;
        }
        WithoutCap(startingNext_, [&] { WriteStartBanner(); });
        f.file = Files().Open(FileName, "r+b");
    }
    if (!f.file)
        ThrowFileError(IDS_ERR_LOG_OPEN, FileName);
    int64_t offset = Files().SeekEnd(f.file);
    if (offset < 0)
        ThrowFileError(IDS_ERR_LOG_SEEK, FileName);
    if (MaxSize > 0 && offset > MaxSize && !startingNext_) {
        std::fclose(f.file);  // Windows moves no file that is open
        f.file = nullptr;
        nextMoveTry_ = clock_.Now() + kMoveRetrySeconds / kSecondsPerDay;
        if (!StartNextFile()) {
            // A viewer holds the older log, or it is read-only: rather than grow without end,
            // the log stops here with one line that says why, and tries again a minute later.
            if (!stopped_) {
                stopped_ = true;
                WithoutCap(startingNext_, [&] {
                    WriteOrThrow(LogLevelAll,
                                 Format("Log stopped: %s. It goes on once that file can be "
                                        "replaced.",
                                        {moveError_}),
                                 true);
                });
            }
            return;
        }
        stopped_ = false;
        f.file = Files().Open(FileName, "r+b");
        if (!f.file)
            ThrowFileError(IDS_ERR_LOG_OPEN, FileName);
        offset = Files().SeekEnd(f.file);
        if (offset < 0)
            ThrowFileError(IDS_ERR_LOG_SEEK, FileName);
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
        ThrowFileError(IDS_ERR_LOG_WRITE, FileName);
    // The log's own lines (a banner, a file started anew) open their own file: only the line
    // that asked for them keeps one.
    if (batches_ > 0 && !startingNext_) {
        held_ = f.file;
        f.file = nullptr;
    }
}

bool TLogFile::StartNextFile() {
    const std::string previous = FileName + ".1";
    try {
        Files().Replace(FileName, previous);
    } catch (const std::runtime_error& e) {
        moveError_ = e.what();
        return false;
    }
    {
        FileCloser f{Files().Open(FileName, "wb")};
        if (!f.file)
            ThrowFileError(IDS_ERR_LOG_CREATE, FileName);
        WriteByteOrderMark(f.file, FileName);
    }
    notUtf8Yet_ = false;
    WithoutCap(startingNext_, [&] {
        WriteStartBanner();
        WriteLine(LogLevelAll, Format("Log continues from %s", {ExtractFileName(previous)}), true);
    });
    return true;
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

bool TLogBudget::Spend(int64_t nowMs, int32_t lines) {
    constexpr int64_t kFull = int64_t{kLogRepeatedLinesBurst} * 1000;
    // A clock set back fills the store again as well.
    if (!started_ || nowMs < lastMs_) {
        started_ = true;
        lastMs_ = nowMs;
        milliLines_ = kFull;
    }
    milliLines_ = std::min(kFull, milliLines_ + (nowMs - lastMs_) * kLogRepeatedLinesPerSecond);
    lastMs_ = nowMs;
    const int64_t wanted = int64_t{lines} * 1000;
    if (milliLines_ < wanted) {
        refused_ += lines;
        return false;
    }
    milliLines_ -= wanted;
    return true;
}

TLogLimit::TLogLimit(TLogBudget* shared) : shared_(shared) {
    keys_.reserve(kLogLimitKeys);
}

bool TLogLimit::Admit(uint64_t key, int64_t nowMs, int64_t& leftOut) {
    leftOut = 0;
    auto it =
        std::find_if(keys_.begin(), keys_.end(), [key](const TKey& k) { return k.Key == key; });
    if (it == keys_.end()) {
        if (keys_.size() >= static_cast<size_t>(kLogLimitKeys)) {
            // The key quiet longest goes; a count it still held is lost, and counted as such.
            auto quiet =
                std::min_element(keys_.begin(), keys_.end(),
                                 [](const TKey& a, const TKey& b) { return a.LastMs < b.LastMs; });
            untold_ += quiet->LeftOut;
            *quiet = TKey{key, nowMs, nowMs, 0, 0};
            it = quiet;
        } else {
            keys_.push_back({key, nowMs, nowMs, 0, 0});
            it = keys_.end() - 1;
        }
    }
    TKey& k = *it;
    k.LastMs = nowMs;
    // A clock set back starts a new second as well.
    if (nowMs - k.SecondStartMs >= 1000 || nowMs < k.SecondStartMs) {
        k.SecondStartMs = nowMs;
        k.Written = 0;
    }
    if (k.Written >= kLogLinesPerKeyPerSecond) {
        ++k.LeftOut;
        return false;
    }
    // The line, and the count before it when there is one, from what all keys may write.
    TLogBudget* budget = shared_ != nullptr  ? shared_
                         : AppLog != nullptr ? &AppLog->RepeatedLines()
                                             : nullptr;
    if (budget != nullptr && !budget->Spend(nowMs, k.LeftOut > 0 ? 2 : 1)) {
        ++k.LeftOut;
        return false;
    }
    ++k.Written;
    leftOut = k.LeftOut;
    k.LeftOut = 0;
    // Keys long quiet with nothing left to tell need no place.
    if (keys_.size() >= static_cast<size_t>(kLogLimitKeys) / 2) {
        const TKey* self = &k;
        std::erase_if(keys_, [&](const TKey& other) {
            return &other != self && other.LeftOut == 0 &&
                   nowMs - other.LastMs >= kLogLimitForgetMs;
        });
    }
    return true;
}

int64_t TLogLimit::Take(uint64_t key) {
    auto it =
        std::find_if(keys_.begin(), keys_.end(), [key](const TKey& k) { return k.Key == key; });
    if (it == keys_.end())
        return 0;
    const int64_t leftOut = it->LeftOut;
    it->LeftOut = 0;
    return leftOut;
}

bool TNoteLimit::Admit(int kind, int64_t nowMs) {
    auto it = std::find_if(kinds_.begin(), kinds_.end(),
                           [kind](const TKind& k) { return k.Kind == kind; });
    if (it == kinds_.end()) {
        kinds_.push_back({kind, 0, nowMs, nowMs, 0});
        it = kinds_.end() - 1;
    }
    TKind& k = *it;
    // A clock set back counts as quiet as well.
    if (k.Counted == 0 && (nowMs - k.LastMs >= kLogNoteQuietMs || nowMs < k.LastMs))
        k.Written = 0;
    k.LastMs = nowMs;
    if (k.Written < kLogNotesOfAKind) {
        ++k.Written;
        k.LastToldMs = nowMs;
        return true;
    }
    ++k.Counted;
    return false;
}

std::vector<TNoteLimit::TCount> TNoteLimit::Due(int64_t nowMs) {
    std::vector<TCount> due;
    for (TKind& k : kinds_)
        if (k.Counted > 0 && (nowMs - k.LastToldMs >= kLogNoteCountMs || nowMs < k.LastToldMs)) {
            due.push_back({k.Kind, k.Counted});
            k.Counted = 0;
            k.LastToldMs = nowMs;
        }
    return due;
}

int64_t TNoteLimit::NextDueMs() const {
    int64_t next = -1;
    for (const TKind& k : kinds_)
        if (k.Counted > 0 && (next < 0 || k.LastToldMs + kLogNoteCountMs < next))
            next = k.LastToldMs + kLogNoteCountMs;
    return next;
}

}  // namespace vellomar
