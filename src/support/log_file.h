#pragma once
// The diagnostic log: one text file next to the program, opened, appended and closed for
// every line (or once for the lines of one event, TLogBatch), so that each line is on disk
// when WriteLine returns and other programs can read the file while we run. The text is
// UTF-8, and a file the log starts begins with the byte-order mark, so that editors open it
// as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/date_time.h"
#include "support/texts.h"

namespace vellomar {

constexpr int32_t LogLevelInfo = 1;
constexpr int32_t LogLevelEvent = 16384;
constexpr int32_t LogLevelTrace = 32768;
constexpr int32_t LogLevelAll = 65535;

// A log that passes this size is moved aside to its name followed by ".1" (replacing an older
// one) and starts anew, so weeks of running cannot fill the disk.
constexpr int64_t kLogMaxSize = 64 * 1024 * 1024;

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// The line that goes before the first new line of a kept log that earlier copies wrote in the
// ANSI code page: what follows it is UTF-8.
inline constexpr std::string_view kLogContinuesInUtf8 = "Log continues in UTF-8";

// The lines of every key that one second may still take.
class TLogBudget {
public:
    // Whether lines more lines may be written at nowMs; they are taken from the budget when so.
    bool Spend(int64_t nowMs, int32_t lines);
    // Lines refused so far.
    int64_t Refused() const { return refused_; }

private:
    int64_t lastMs_ = 0;
    int64_t milliLines_ = 0;  // what may be written, in thousandths of a line
    bool started_ = false;
    int64_t refused_ = 0;
};

class TLogFile {
public:
    // Creates the file when it is missing; empties it unless keepContents; a file that is
    // empty then gets the byte-order mark. When the file
    // cannot be created or emptied (a folder the user may not write), the log stays silent
    // and says so in CannotCreate, so that the program still runs and can tell the user.
    TLogFile(std::string fileName, bool keepContents, const TClock& clock);

    // Appends Text and CR LF when level shares a bit with LevelMask. A stamped line gets the
    // time prefix "nn:ss:zzz:" and, for a non-empty text, the stamp number and a blank.
    // Never throws: the log must not stop a save, a tick or the start. A log deleted while we
    // run is created again, beginning with the start banner; a line that cannot be written is
    // dropped, and the first such failure waits in Failure for the program to report. A file
    // that has passed MaxSize is first moved aside and started again with the start banner
    // and a line that names the file it continues; when it cannot be moved, one line says why
    // and the log stops until a later try (once a minute) succeeds.
    void WriteLine(int32_t level, std::string_view text, bool stamped);
    void WriteStartBanner();

    // The stamp of a line whose text has textLength bytes and begins at byte offset:
    //   bits 31..12  the offset modulo 2^20
    //   bits 11..4   the text length modulo 2^8
    //   bits  3..0   check value: the XOR of the eight 4-bit groups of the full 32-bit offset
    // Printed as a signed 32-bit decimal number.
    static int32_t StampNumber(uint32_t textLength, uint32_t offset);

    std::string FileName;
    // The file could not be created at start: every line is dropped.
    bool CannotCreate = false;
    // The first failure to write a line since the last TakeFailure, empty when none.
    TText Failure;
    // The failure to report, once: later failures are not reported again.
    TText TakeFailure();
    int32_t LevelMask = 1;
    bool KeepContents;
    int64_t MaxSize = kLogMaxSize;  // 0: no cap
    // The user's separators; the Windows layer fills them from the locale.
    char DateSeparator = '/';
    char TimeSeparator = ':';

    // What every TLogLimit of the program's may write of its repeated lines, over all keys.
    TLogBudget& RepeatedLines() { return repeatedLines_; }

    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

private:
    // Moves the full file aside and starts the new one; leaves it where it is when it cannot
    // be moved.
    bool StartNextFile();
    void WriteOrThrow(int32_t level, std::string_view text, bool stamped);
    void NoteFailure(TText text);

    const TClock& clock_;
    bool startingNext_ = false;
    bool failureTaken_ = false;
    // The full log could not be moved aside: nothing is written until a try at this moment.
    bool stopped_ = false;
    TDateTime nextMoveTry_ = 0;
    std::string moveError_;
    // A kept file without the byte-order mark: the next line first says that UTF-8 follows.
    bool notUtf8Yet_ = false;
    TLogBudget repeatedLines_;
    friend class TLogBatch;
    // While a TLogBatch lasts: the file its last line went to, still open (see TLogBatch).
    int batches_ = 0;
    std::FILE* held_ = nullptr;
};

// While one lasts, the lines of one event (a tick, a batch of tab messages) go to the log
// through one opening of its file instead of one each: each line is still written and handed
// to the system before WriteLine returns, and the file is closed when the last batch ends, so
// it is open only for the moment of the event. A null log makes it do nothing.
class TLogBatch {
public:
    explicit TLogBatch(TLogFile* log);
    ~TLogBatch();
    TLogBatch(const TLogBatch&) = delete;
    TLogBatch& operator=(const TLogBatch&) = delete;

private:
    TLogFile* log_;
};

// Repeated informational lines about one window or tab (a title changed, an address read)
// beyond kLogLinesPerKeyPerSecond in a second are counted, not written: a window that renames
// itself in a loop must not fill the log. The count is told in a line of its own before the
// next line written about that key (the first after the busy second, or a decision about it,
// which is never left out). At most kLogLimitKeys keys are remembered; one not seen for
// kLogLimitForgetMs is forgotten first. Over all keys of every limit that shares a budget
// (the program's log has one), such lines, the lines that tell a count among them, are
// written at most kLogRepeatedLinesPerSecond a second once a store of kLogRepeatedLinesBurst
// is spent: the first reads of a desktop full of windows are all written, while twenty busy
// tabs write, in the long run, no more than one busy window (its five lines and the count
// before the first); the rest is counted.
constexpr int32_t kLogLinesPerKeyPerSecond = 5;
constexpr int32_t kLogLimitKeys = 128;
constexpr int64_t kLogLimitForgetMs = 10000;
constexpr int32_t kLogRepeatedLinesPerSecond = 2 * kLogLinesPerKeyPerSecond;
constexpr int32_t kLogRepeatedLinesBurst = 200;

class TLogLimit {
public:
    // shared: the budget over all keys; none given, the program's log's (AppLog), when there is
    // one when a line is admitted.
    explicit TLogLimit(TLogBudget* shared = nullptr);
    // Whether a repeated line about key may be written at nowMs. When it may, leftOut is the
    // number of lines about key left out since the last one written (0 for none), to be told
    // before it; when it may not, the line is counted and leftOut is 0.
    bool Admit(uint64_t key, int64_t nowMs, int64_t& leftOut);
    // The lines about key left out and not told yet, now told (0 for none): before a line that
    // must be written whatever the rate, or when the key's window or tab is gone.
    int64_t Take(uint64_t key);

    int32_t Keys() const { return static_cast<int32_t>(keys_.size()); }
    // Lines counted for keys forgotten before their count was told (many keys busy at once).
    int64_t Untold() const { return untold_; }

private:
    struct TKey {
        uint64_t Key = 0;
        int64_t SecondStartMs = 0;
        int64_t LastMs = 0;
        int32_t Written = 0;  // in the second that began at SecondStartMs
        int64_t LeftOut = 0;
    };
    std::vector<TKey> keys_;
    int64_t untold_ = 0;
    TLogBudget* shared_;
};

// Notes of a kind that can come again and again from outside (a client refused, a relay let
// go): the first kLogNotesOfAKind of a kind are written, the later ones counted, and at most one
// line every kLogNoteCountMs tells how many more there were. A kind quiet for
// kLogNoteQuietMs with nothing left to tell starts again with its first notes written.
constexpr int32_t kLogNotesOfAKind = 3;
constexpr int64_t kLogNoteCountMs = 10000;
constexpr int64_t kLogNoteQuietMs = 60000;

class TNoteLimit {
public:
    struct TCount {
        int Kind;
        int64_t Count;
    };
    // Whether a note of kind (a small number of the caller's) may be written at nowMs; when it
    // may not, it is counted.
    bool Admit(int kind, int64_t nowMs);
    // The counts due at nowMs (kLogNoteCountMs after the kind's last written note or count),
    // now told.
    std::vector<TCount> Due(int64_t nowMs);
    // When the next count is due; -1 when none waits.
    int64_t NextDueMs() const;

private:
    struct TKind {
        int Kind = 0;
        int32_t Written = 0;
        int64_t LastToldMs = 0;  // a note or a count written
        int64_t LastMs = 0;      // a note came
        int64_t Counted = 0;
    };
    // The caller's kinds: a handful.
    std::vector<TKind> kinds_;
};

// The log's file name for a program file: its extension replaced by ".LOG".
std::string LogFileNameFor(std::string_view programPath);

// The one log of the program, set up by the start-up code before anything else runs.
extern TLogFile* AppLog;

}  // namespace vellomar
