#pragma once
// The string tables of the languages other than English: each in a resource-only file beside
// the program ("vellomar.de.dll"), loaded as data, never run, and only from the program's own
// folder.
#include <windows.h>

#include <string>
#include <vector>

#include "support/texts.h"

namespace vellomar::win32 {

class TWin32Texts : public TTextSource {
public:
    TWin32Texts() = default;
    ~TWin32Texts() override;
    TWin32Texts(const TWin32Texts&) = delete;
    TWin32Texts& operator=(const TWin32Texts&) = delete;

    // Puts language in force, its file taken from folder (which ends in a backslash). English
    // needs no file; a language whose file is missing or holds no texts falls back to English,
    // and the result says so.
    bool Use(const TLanguage& language, const std::wstring& folder);
    const TLanguage& Language() const { return *language_; }

    std::optional<std::string> Find(TTextId id) const override;

private:
    HMODULE module_ = nullptr;
    const TLanguage* language_ = &EnglishLanguage();
};

// The satellite file's name for a language: "vellomar.pt-BR.dll".
std::wstring LanguageFileName(const TLanguage& language);
// Windows' display languages for the user, in order of preference, as tags ("de-DE").
std::vector<std::string> WindowsDisplayLanguages();

}  // namespace vellomar::win32
