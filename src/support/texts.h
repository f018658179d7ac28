#pragma once
// The texts a person reads. English is built in: it is the program's own language, the
// fallback of every other, and the language of the log, which support and tools read. The
// other languages come from the platform's string tables through AppTexts.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_ids.h"

namespace vellomar {

using TTextId = uint16_t;

struct TEnglishText {
    TTextId Id;
    const char* Text;
};
// Every text id with its English text, in the order of the ids.
std::span<const TEnglishText> EnglishTexts();
// The English text of id; "" for an id that has none.
const char* EnglishText(TTextId id);

// The texts of the language chosen for the user.
class TTextSource {
public:
    virtual ~TTextSource() = default;
    // id's text in that language, or null where the language has none. It stays as it is
    // while the source lives and is not changed.
    virtual const char* Find(TTextId id) const = 0;
};

// A language's texts as the platform reads them from its string tables.
class TTextTable : public TTextSource {
public:
    // Keeps text for id unless it would not take the English text's arguments (a placeholder
    // missing, added, of another kind or in another order, or a "%" that starts none), so that
    // a faulty translation shows English rather than a wrong message or none. False then, and
    // for an id we do not have or an empty text.
    bool Set(TTextId id, std::string text);
    void Clear() { texts_.clear(); }
    const char* Find(TTextId id) const override;

private:
    std::vector<std::string> texts_;  // in the order of EnglishTexts; "" for none
};

// Set up by the start-up code; null means English.
extern const TTextSource* AppTexts;

// id's text in the user's language, English where that language has none. It stays valid
// until the language changes.
const char* Text(TTextId id);

// A text with its arguments (names of files, reasons), kept apart so that the log can have it
// in English while the user reads it in the chosen language. An argument is a "%s": a plain
// string, or a text of its own (the reason inside an error). Id 0 is no text of ours: Plain
// followed by the arguments, one after another; an empty one means nothing to tell.
struct TText {
    TTextId Id = 0;
    std::vector<TText> Args;
    std::string Plain;

    // Out of line, as are the copies and the end: texts are made where errors are thrown,
    // and each would otherwise carry the code of all of them.
    TText();
    TText(std::string plain);  // NOLINT: a string is a text
    TText(const char* plain);  // NOLINT
    TText(TTextId id, std::vector<TText> args);
    TText(const TText&);
    TText(TText&&) noexcept;
    TText& operator=(const TText&);
    TText& operator=(TText&&) noexcept;
    ~TText();
    // The parts one after another.
    static TText Joined(std::vector<TText> parts);
    bool Empty() const { return Id == 0 && Plain.empty() && Args.empty(); }

    std::string English() const;
    std::string Shown() const;
};

// A failure with a text for the user; what() is the English text, for the log.
class TTextError : public std::runtime_error {
public:
    explicit TTextError(TText text);
    const TText& Text() const { return text_; }

private:
    TText text_;
};
// The text of an error: a TTextError's own, any other error's what() as a plain string.
// Called only inside the catch of e, as is ShownError.
TText ErrorText(const std::exception& e);
// What a person is shown of an error: a TTextError's text in the user's language, any other
// error's own text.
std::string ShownError(const std::exception& e);

// The reason of a C library error (errno) as a text: our own for the reasons we meet,
// translated, the library's words for any other.
TText ErrnoReason(int error);

// The languages the program speaks.
struct TLanguage {
    std::string_view Tag;      // as in the settings and the satellite files' names: "pt-BR"
    uint16_t LangId;           // Windows' language id, which the string tables carry
    std::string_view OwnName;  // the language's name for itself, as Options lists it
};
// English first.
std::span<const TLanguage> Languages();
const TLanguage& EnglishLanguage();
// The language with this tag (letters in any case), or null: the setting value "Language"
// that names none of ours, is empty or damaged means Windows' own choice.
const TLanguage* LanguageByTag(std::string_view tag);

// Our language for the user's display languages, in the order of preference, as BCP 47 tags
// ("de-AT", "zh-Hant-TW", "sr-Latn-RS"; "_" is taken for "-") each ended by a zero or a comma,
// as Windows lists them. Each is followed along its parents (de-AT to de); the first that
// reaches one of ours wins, and English where none does. Portuguese of any region reads our
// Brazilian texts. Traditional Chinese (zh-Hant, and zh of Taiwan, Hong Kong and Macao) is no
// child of Simplified Chinese: it goes on to the next preference, else English, as the
// parents of Windows' own language packs do.
const TLanguage& ChooseLanguage(std::string_view preferred);

}  // namespace vellomar
