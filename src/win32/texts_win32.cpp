#include "win32/texts_win32.h"

#include "support/paths.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

// id's string in module's table of language, "" where it has none. Strings live in blocks of
// sixteen, each a length and that many UTF-16 units.
std::string FindString(HMODULE module, LANGID language, TTextId id) {
    HRSRC found =
        FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* p = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!p)
        return {};
    const WCHAR* end = p + SizeofResource(module, found) / sizeof(WCHAR);
    for (unsigned i = 0; i < 16 && p < end; ++i) {
        const size_t length = *p++;
        if (length > static_cast<size_t>(end - p))
            break;
        if (i == id % 16)
            return Utf8FromWide(p, length);
        p += length;
    }
    return {};
}

}  // namespace

std::string LanguageFileName(const TLanguage& language) {
    return "vellomar." + std::string(language.Tag) + ".dll";
}

bool TWin32Texts::Use(const TLanguage& language) {
    Clear();
    language_ = &EnglishLanguage();
    if (language.LangId == EnglishLanguage().LangId)
        return true;
    // A full path: a data file is never looked for along the search path.
    HMODULE module =
        LoadLibraryExW(WideFromUtf8(AppDirFile(LanguageFileName(language))).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return false;
    bool any = false;
    for (const TEnglishText& text : EnglishTexts())
        any |= Set(text.Id, FindString(module, language.LangId, text.Id));
    FreeLibrary(module);
    if (any)
        language_ = &language;
    return any;
}

std::string WindowsDisplayLanguages() {
    // Room for dozens of names; a list longer than that reads as none, and English is shown.
    ULONG count = 0;
    WCHAR names[512];
    ULONG size = static_cast<ULONG>(std::size(names));
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names, &size))
        return {};
    return Utf8FromWide(names, std::min<size_t>(size, std::size(names)));
}

}  // namespace vellomar::win32
