// The list file reader on any bytes, against a reader written from the layout (version 1 in
// code page 1252, version 2 and a header of zeros in UTF-8 with U+FFFD for what is not); then
// the records are saved and read again and must come back the same, in the layout byte for
// byte. A file of a version this program does not know is never saved over.
// The reader only takes a file name, so the files live in a folder on tmpfs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "lists/win_descr.h"
#include "sim/fake_clock.h"
#include "sim/mem_registry.h"
#include "support/code_page.h"
#include "support/log_file.h"
#include "support/paths.h"
#include "support/reg_proc.h"
#include "support/utf8.h"
#include "support/version_stamp.h"

using namespace vellomar;

namespace {

namespace fs = std::filesystem;

constexpr char kListName[] = "closeit.pps";

enum class Kind { Empty, Complete, Torn, UnknownVersion };

struct Reference {
    Kind kind;
    std::vector<std::string> records;
};

// Written from the layout: every entry that the data holds whole, at most the announced count;
// an entry with a length of 0 or less is an empty record. Whole: version 1 or 2 and exactly
// the announced entries with nothing after them. A version above 2 is unknown and gives
// nothing. Anything else is torn (a version of 0 is a header of zeros), and gives its
// whole entries without the empty ones at its end, which a zero-filled tail reads as.
Reference ReferenceRecords(const uint8_t* data, size_t size) {
    Reference ref{size == 0 ? Kind::Empty : Kind::Torn, {}};
    if (size < 8)
        return ref;
    auto at32 = [data](size_t pos) {
        return static_cast<uint32_t>(data[pos]) | data[pos + 1] << 8 | data[pos + 2] << 16 |
               static_cast<uint32_t>(data[pos + 3]) << 24;
    };
    const uint32_t version = at32(0);
    if (version > 2)
        return {Kind::UnknownVersion, {}};
    int32_t count = static_cast<int32_t>(at32(4));
    size_t pos = 8;
    int32_t i = 0;
    for (; i < count; ++i) {
        if (size - pos < 2)
            break;
        int16_t length = static_cast<int16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        if (length <= 0) {
            ref.records.emplace_back();
            continue;
        }
        if (size - pos < static_cast<size_t>(length))
            break;
        std::string_view bytes(reinterpret_cast<const char*>(data + pos), length);
        std::string text;
        if (data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0)
            TCodePage1252().ToUtf8(bytes, text);
        else
            text = ValidUtf8(bytes);
        FUZZ_CHECK(IsValidUtf8(text));
        ref.records.push_back(std::move(text));
        pos += static_cast<size_t>(length);
    }
    if (version != 0 && i >= count && pos == size) {
        ref.kind = Kind::Complete;
        return ref;
    }
    while (!ref.records.empty() && ref.records.back().empty())
        ref.records.pop_back();
    return ref;
}

// The records as the file holds them: all in code page 1252 under version 1 when they fit it,
// else all in UTF-8 under version 2; a text too long for its length field is fitted first.
std::string Layout(const std::vector<std::string>& records) {
    const TCodePage1252 ansi;
    bool fits = true;
    std::string encoded;
    for (const std::string& record : records)
        fits = fits && ansi.FromUtf8(record, encoded);
    std::string out;
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(fits ? 1 : 2, 4);
    put(static_cast<uint32_t>(records.size()), 4);
    for (const std::string& record : records) {
        if (fits) {
            FUZZ_CHECK(ansi.FromUtf8(record, encoded));
            if (encoded.size() > kMaxRecordText)
                FUZZ_CHECK(ansi.FromUtf8(FitRecordText(record), encoded));
        } else {
            encoded = FitRecordText(record);
        }
        FUZZ_CHECK(encoded.size() <= kMaxRecordText);
        put(static_cast<uint32_t>(encoded.size()), 2);
        out += encoded;
    }
    return out;
}

// What a second load gives: the records as saved, read back.
std::vector<std::string> Saved(const std::vector<std::string>& records) {
    const TCodePage1252 ansi;
    std::vector<std::string> out;
    std::string encoded;
    for (const std::string& record : records) {
        if (!ansi.FromUtf8(record, encoded)) {
            out.clear();
            for (const std::string& each : records)
                out.push_back(FitRecordText(each));
            return out;
        }
        out.push_back(encoded.size() > kMaxRecordText ? FitRecordText(record) : record);
    }
    return out;
}

std::vector<std::string> Entries(const TWinDescrList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Strings(i));
    return out;
}

void WriteBytes(const std::string& path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
}

std::string ReadBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, n);
    std::fclose(file);
    return out;
}

// The program's singletons over a private folder on tmpfs, removed when the run ends.
struct Program {
    Program() {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "vellomar-fuzz-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        ProgramPath = (folder / "vellomar.exe").string();
        AppVersion.ProductName = "Vellomar";
        log = std::make_unique<TLogFile>((folder / "vellomar.LOG").string(), false, clock);
        AppLog = log.get();
        SharedRegistry = &shared;
        std::atexit([] { fs::remove_all(folder); });
    }
    static inline fs::path folder;
    sim::TFakeClock clock;
    sim::TMemRegistry registry;
    TSharedRegistry shared{registry};
    std::unique_ptr<TLogFile> log;
};

}  // namespace

// Loads the list file into list; true when the load threw.
bool Load(TWinDescrList& list) {
    try {
        list.LoadRecords(kListName);
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Program program;
    const std::string path = AppDirFile(kListName);
    const std::string damaged = path + ".damaged";
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteBytes(path, data, size);

    const Reference expected = ReferenceRecords(data, size);
    const bool torn = expected.kind == Kind::Torn;
    const bool unknown = expected.kind == Kind::UnknownVersion;
    TWinDescrList list;
    // A torn or unreadable file is told to the user; a torn one goes aside, and its whole
    // records are to be saved in its place.
    FUZZ_CHECK(Load(list) == (torn || unknown));
    FUZZ_CHECK(Entries(list) == expected.records);
    FUZZ_CHECK(list.Modified == torn);
    FUZZ_CHECK(list.NotLoaded == unknown);
    if (torn) {
        FUZZ_CHECK(!fs::exists(path));
        FUZZ_CHECK(ReadBytes(damaged) == input);
        std::remove(damaged.c_str());
        WriteBytes(path, data, size);
    } else {
        FUZZ_CHECK(ReadBytes(path) == input);
    }

    // Loading appends to what the list holds.
    TWinDescrList twice;
    twice.Add("first");
    Load(twice);
    FUZZ_CHECK(twice.Count() == list.Count() + 1 && twice.Strings(0) == "first");
    std::remove(damaged.c_str());
    WriteBytes(path, data, size);

    // A file of an unknown version is never saved over; any other is saved in the layout.
    list.Modified = true;
    list.SaveRecords(kListName);
    FUZZ_CHECK(list.Modified == unknown);
    FUZZ_CHECK(ReadBytes(path) == (unknown ? input : Layout(expected.records)));

    if (!unknown) {
        TWinDescrList again;
        FUZZ_CHECK(!Load(again));
        FUZZ_CHECK(Entries(again) == Saved(expected.records));
    }
    std::remove(path.c_str());
    return 0;
}
