#pragma once
// The string tables of the languages other than English: each in a resource-only file beside
// the program ("vellomar.de.dll"), loaded as data, never run, only from the program's own
// folder, and read whole when the language is put in force.
#include <windows.h>

#include <string>
#include <vector>

#include "support/texts.h"

namespace vellomar::win32 {

class TWin32Texts : public TTextTable {
public:
    // Puts language in force, its file taken from the program's folder. English needs no
    // file; a language whose file is missing or holds no texts falls back to English, and the
    // result says so.
    bool Use(const TLanguage& language);
    const TLanguage& Language() const { return *language_; }

private:
    const TLanguage* language_ = &EnglishLanguage();
};

// The satellite file's name for a language: "vellomar.pt-BR.dll".
std::string LanguageFileName(const TLanguage& language);
// Windows' display languages for the user, in order of preference, as tags ("de-DE"), each
// ended by a zero.
std::string WindowsDisplayLanguages();

}  // namespace vellomar::win32
