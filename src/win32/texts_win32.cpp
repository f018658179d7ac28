#include "win32/texts_win32.h"

#include "win32/wide_text.h"

namespace vellomar::win32 {

TWin32Texts::~TWin32Texts() {
    if (module_)
        FreeLibrary(module_);
}

std::wstring LanguageFileName(const TLanguage& language) {
    return L"vellomar." + WideFromUtf8(std::string(language.Tag)) + L".dll";
}

bool TWin32Texts::Use(const TLanguage& language, const std::wstring& folder) {
    if (module_)
        FreeLibrary(module_);
    module_ = nullptr;
    language_ = &EnglishLanguage();
    if (language.LangId == EnglishLanguage().LangId)
        return true;
    // A full path: a data file is never looked for along the search path.
    module_ = LoadLibraryExW((folder + LanguageFileName(language)).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module_)
        return false;
    language_ = &language;
    if (!Find(IDS_OK)) {
        FreeLibrary(module_);
        module_ = nullptr;
        language_ = &EnglishLanguage();
        return false;
    }
    return true;
}

std::optional<std::string> TWin32Texts::Find(TTextId id) const {
    if (!module_)
        return std::nullopt;
    // Strings live in blocks of sixteen, each a length and that many UTF-16 units.
    HRSRC found = FindResourceExW(module_, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1),
                                  language_->LangId);
    if (!found)
        return std::nullopt;
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* block = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!block)
        return std::nullopt;
    const WCHAR* end = block + SizeofResource(module_, found) / sizeof(WCHAR);
    const WCHAR* p = block;
    for (unsigned i = 0; i < 16 && p < end; ++i) {
        const size_t length = *p++;
        if (length > static_cast<size_t>(end - p))
            return std::nullopt;
        if (i == id % 16)
            return length == 0 ? std::nullopt : std::optional<std::string>(Utf8FromWide(p, length));
        p += length;
    }
    return std::nullopt;
}

std::vector<std::string> WindowsDisplayLanguages() {
    std::vector<std::string> tags;
    ULONG count = 0, size = 0;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
        std::wstring names(size, L'\0');
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
            for (const WCHAR* name = names.c_str(); *name; name += wcslen(name) + 1)
                tags.push_back(Utf8FromWide(name, wcslen(name)));
        }
    }
    if (tags.empty()) {
        WCHAR name[LOCALE_NAME_MAX_LENGTH] = {};
        if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                             LOCALE_NAME_MAX_LENGTH, 0) > 0)
            tags.push_back(Utf8FromWide(name));
    }
    return tags;
}

}  // namespace vellomar::win32
