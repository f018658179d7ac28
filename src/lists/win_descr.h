#pragma once
// Window descriptions and the lists that hold them. A list keeps each record as one text, its
// seven fields joined by the byte 0x01, exactly as the list file stores it; look-ups read the
// two fields they need straight out of that text without copying it.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/policies.h"

namespace vellomar {

// Separates the fields of a record text; it cannot be part of a field.
constexpr char kFieldSeparator = '\x01';
// The longest record text the list file can hold (its length is a signed 16-bit number).
constexpr size_t kMaxRecordText = 32767;

struct TWinDescr {
    std::string Spare1;
    std::string Title;  // a title mask in the Close It and Allow It lists
    std::string URL;    // an address mask in the Close It and Allow It lists
    std::string Spare2;
    int16_t Flag = 0;
    int16_t Spare3 = 0;
    int32_t Added = 0;  // seconds as UnixTimeNow gives them

    bool operator==(const TWinDescr&) const = default;
};

// The seven fields joined by kFieldSeparator; the numbers in signed decimal. Every record is
// built here: control characters in the text fields become blanks, so a field never holds the
// separator and the record always has its seven fields.
std::string RecordText(std::string_view spare1, std::string_view title, std::string_view url,
                       std::string_view spare2, int16_t flag, int16_t spare3, int32_t added);
void AppendRecordText(std::string& out, std::string_view spare1, std::string_view title,
                      std::string_view url, std::string_view spare2, int16_t flag, int16_t spare3,
                      int32_t added);

// Reads a record text back: fields the text does not reach are empty or 0, text after a seventh
// separator is ignored, a number that is empty, not decimal or beyond 32 bits reads as 0, and
// Flag and Spare3 keep the low 16 bits.
TWinDescr ParseRecordText(std::string_view text);

// The record text as the list file can hold it: unchanged when it fits in kMaxRecordText bytes.
// A longer one gives up bytes from the end of its Title (then URL, Spare2, Spare1, the ignored
// tail); a shortened Title or URL ends in "*" so that, as a mask, it still matches the window
// it was made from. The numbers are kept.
std::string FitRecordText(std::string_view text);

// The asterisk rule of the Close It and Allow It lists: an asterisk is a wildcard only as the
// first or the last byte of the mask; "" and "*" match every text. Bytes compare exactly.
bool MatchMask(std::string_view mask, std::string_view text);
// Whether a text taken as a mask would match other texts too: it begins or ends with an
// asterisk. A page chooses its own title, so such a title is never learned into a list.
bool ActsAsWildcard(std::string_view text);

// An ordered list of record texts: unsorted, duplicates allowed. The plain string-list
// operations (Add, Insert, SetStrings, Delete, Move, Clear) leave Modified alone, as the loader
// and the list frame need; AddDescr and ReplaceDescr set it. A bad index throws
// std::out_of_range.
class TWinDescrList {
public:
    // Set by changes, cleared by a successful save; loading leaves it as it is.
    bool Modified = false;
    // The list file exists but could not be read, or holds a version this program does not
    // know: the file is kept as it is and no save replaces it. Additions stay in memory; each
    // save tries the file again and, once it reads, saves its records followed by them.
    bool NotLoaded = false;

    int Count() const { return static_cast<int>(items_.size()); }
    // The first FixedCount records are an administrator's (a policy): no save writes them to
    // the list file, no change of the user's moves, edits or removes them (SetStrings, Delete,
    // Move and ReplaceDescr throw the text the user reads; Insert puts a record after them),
    // and they take part in every look-up like the others.
    int FixedCount() const { return fixed_; }
    bool IsFixed(int index) const { return index >= 0 && index < fixed_; }
    // Replaces the fixed records with these, in their order, before the user's.
    void SetFixed(const std::vector<TPolicyEntry>& entries);
    const std::string& Strings(int index) const;
    void SetStrings(int index, std::string text);
    int Add(std::string text);
    void Insert(int index, std::string text);
    void Delete(int index);
    // Removes the entry at curIndex and inserts it at newIndex.
    void Move(int curIndex, int newIndex);
    void Clear() {
        items_.clear();
        fixed_ = 0;
    }

    TWinDescr GetDescr(int index) const;
    int AddDescr(std::string_view spare1, std::string_view title, std::string_view url,
                 std::string_view spare2, int16_t flag, int16_t spare3, int32_t added);
    void ReplaceDescr(int index, std::string_view spare1, std::string_view title,
                      std::string_view url, std::string_view spare2, int16_t flag, int16_t spare3,
                      int32_t added);

    // The lowest index whose Title and URL equal title and url byte for byte, or -1.
    int FindExact(std::string_view title, std::string_view url) const;
    // The lowest index whose Title and URL masks match title and url (MatchMask), or -1.
    int FindMatch(std::string_view title, std::string_view url) const;
    // Whether a record whose Title mask matches title has a URL that is not one of urlAny:
    // a record for which the address of the window could matter.
    bool NamesAddressFor(std::string_view title,
                         std::initializer_list<std::string_view> urlAny) const;

    // Appends the records of the list file DataDirFile(fileName). A missing file is a first
    // run and does nothing (unless a save cut off since the last whole file left a copy
    // beside it); so does an empty name. A file that cannot be opened or read, or has an
    // unknown version, sets NotLoaded and throws, leaving the list as it was. A torn file
    // gives its whole records (or a whole copy beside it), is kept aside as ".damaged", sets
    // Modified and throws the notice for the user after the records are in place.
    void LoadRecords(const std::string& fileName);
    // When Modified, logs "Save %d Records To %s " and writes the whole list to
    // DataDirFile(fileName) through a temporary file beside it, so the old file stays whole
    // until the new one is complete; then clears Modified. A failure throws and keeps
    // Modified set. While NotLoaded, it first loads the file again and returns quietly,
    // Modified kept, when it still cannot.
    void SaveRecords(const std::string& fileName);

private:
    size_t CheckedIndex(int index, size_t limit) const;
    void RefuseFixed(int index) const;
    std::vector<std::string> items_;
    int fixed_ = 0;
    bool toldNotSaved_ = false;  // the log heard once why a save left the file alone
};

}  // namespace vellomar
