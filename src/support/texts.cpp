#include "support/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/text_format.h"

namespace vellomar {

const TTextSource* AppTexts = nullptr;

namespace {

// Constant data, no code: the table costs the program only its texts.
constexpr TEnglishText kEnglishTexts[] = {
    {IDS_MENU_NOTICES, "Notices..."},
    {IDS_CLOSE_IT_LIST, "Close It List"},
    {IDS_ALLOW_IT_LIST, "Allow It List"},
    {IDS_THEY_WERE_CLOSED, "They Were Closed"},
    {IDS_THEY_WERE_BROWSED, "They Were Browsed"},
    {IDS_OPTIONS, "Options"},
    {IDS_ABOUT, "About"},
    {IDS_EXIT, "Exit"},
    {IDS_OK, "OK"},
    {IDS_CANCEL, "Cancel"},
    {IDS_LIST_ADD, "Add"},
    {IDS_LIST_EDIT, "Edit"},
    {IDS_LIST_DELETE, "Delete"},
    {IDS_LIST_TITLE, "Title"},
    {IDS_LIST_URL, "URL"},
    {IDS_LIST_RECORD, "Record %d from %d. Added: %s"},
    {IDS_DESCR_CAPTION, "Browser Window Description"},
    {IDS_OPT_GROUP, "To Allow Popups Temporarily"},
    {IDS_OPT_CTRL, "Hold Down Ctrl"},
    {IDS_OPT_SHIFT, "Hold Down Shift"},
    {IDS_OPT_CTRL_SHIFT, "Hold Down Ctrl+Shift"},
    {IDS_OPT_LEARN, "If browser window was closed \r\nquickly add one to Close It List. "},
    {IDS_OPT_CHECK, "Check window for"},
    {IDS_OPT_SECONDS, "sec."},
    {IDS_OPT_AUTO_START, "Auto Start"},
    {IDS_OPT_LANGUAGE, "Language"},
    {IDS_OPT_WINDOWS_LANGUAGE, "Windows setting"},
    {IDS_OPT_NOT_STORED_LIST,
     "Vellomar could not store these settings:%s\n\nYour choices stay in force until "
     "Vellomar ends. Cancel closes Options."},
    {IDS_ABOUT_TIP1, "Hold down the key chosen in Options to let"},
    {IDS_ABOUT_TIP2, "a pop-up through. Close a pop-up within"},
    {IDS_ABOUT_TIP3, "the set seconds, and it is closed next time."},
    {IDS_ABOUT_GUIDE, "Click here to read the user guide."},
    {IDS_NOTICE_NO_LOG, "Vellomar cannot write its log, and goes on without it:\n%s"},
    {IDS_NOTICE_FOLDER,
     "Vellomar cannot write in its folder:\n%s\n\nIt goes on closing pop-ups, but it keeps "
     "no log there, and changes to its lists are lost when it ends.\n\nTo keep them, move "
     "Vellomar to a folder of your own, such as %%LOCALAPPDATA%%\\Programs\\Vellomar "
     "(where its installer puts it), and start it from there."},
    {IDS_NOTICE_DAMAGED_EMPTY,
     "The file \"%s\" was damaged and held no whole record: the list starts empty. "
     "Vellomar kept the damaged file as \"%s\"."},
    {IDS_NOTICE_DAMAGED_ONE,
     "The file \"%s\" was damaged. Vellomar took the one whole record it still holds and "
     "kept the damaged file as \"%s\"."},
    {IDS_NOTICE_DAMAGED_MANY,
     "The file \"%s\" was damaged. Vellomar took the %s whole records it still holds and "
     "kept the damaged file as \"%s\"."},
    {IDS_ERR_CREATE_FILE, "Cannot create file \"%s\". %s"},
    {IDS_ERR_WRITE_FILE, "Cannot write file \"%s\". %s"},
    {IDS_ERR_OPEN_FILE, "Cannot open file \"%s\". %s"},
    {IDS_ERR_READ_FILE, "Cannot read file \"%s\". %s"},
    {IDS_ERR_NEWER_LIST,
     "The file \"%s\" holds a list of version %s, which this Vellomar cannot read."},
    {IDS_ERR_NOT_KEPT_ASIDE, "The file \"%s\" is damaged, and it cannot be kept aside: %s"},
    {IDS_ERR_KEPT_AS_IT_IS,
     "%s\n\nVellomar keeps this file as it is and saves nothing over it until it can read "
     "it; what is added to the list meanwhile is kept and saved after the file's own records."},
    {IDS_ERR_LOG_CREATE, "Cannot create log file \"%s\""},
    {IDS_ERR_LOG_OPEN, "Cannot open log file \"%s\""},
    {IDS_ERR_LOG_SEEK, "Cannot seek in log file \"%s\""},
    {IDS_ERR_LOG_WRITE, "Cannot write log file \"%s\""},
    {IDS_ERR_REG_READ, "Cannot read registry value '%s' (error %s)"},
    {IDS_ERR_REG_CHANGING, "Registry value keeps changing '%s' (error %s)"},
    {IDS_ERR_REG_WRITE, "Cannot write registry value '%s' (error %s)"},
    {IDS_ERR_REG_DELETE, "Cannot delete registry value '%s' (error %s)"},
    {IDS_ERR_REG_TYPE, "Invalid data type for '%s'"},
    {IDS_ERR_MAIN_CLASS, "Cannot register the main window class"},
    {IDS_ERR_MAIN_WINDOW, "Cannot create the main window"},
    {IDS_ERR_WINDOW_CLASS, "Cannot register the window class %s"},
    {IDS_ERR_WINDOW, "Cannot create the window \"%s\""},
    {IDS_ERR_CONTROLS, "Cannot create the controls of the window \"%s\""},
    {IDS_REASON_ACCESS, "Permission denied"},
    {IDS_REASON_NOT_FOUND, "No such file or directory"},
    {IDS_REASON_NO_SPACE, "No space left on device"},
    {IDS_REASON_IO, "Input/output error"},
    {IDS_OPT_KEY_NOT_CREATED, "the key cannot be created"},
    {IDS_OPT_KEY_NOT_WRITABLE, "the key cannot be opened for writing"},
    {IDS_OPT_VALUE_NOT_WRITTEN, "the value was not written"},
    {IDS_OPT_AUTO_START_PROBLEM, "Auto Start (%s): %s"},
    {IDS_OPT_AUTO_START_OFF_PROBLEM, "Auto Start cannot be switched off (%s): %s"},
    {IDS_OPT_BY_POLICY, "Set by your administrator"},
    {IDS_OPT_LEARNING, "Learn from pages closed quickly"},
    {IDS_OPT_ADDRESS_READING, "Read the addresses of today's browsers"},
    {IDS_OPT_TAB_NOTICES, "Notices of the tab extension"},
    {IDS_LIST_FIXED,
     "This entry was set by your administrator: it cannot be changed, moved or removed here."},
    {IDS_LIST_FIXED_ROW, "Record %d from %d. Set by your administrator"},
};

constexpr TLanguage kLanguages[] = {
    {"en", 0x0409, "English"},
    {"de", 0x0407, "Deutsch"},
    {"fr", 0x040C,
     "Fran\xC3\xA7"
     "ais"},
    {"es", 0x0C0A, "Espa\xC3\xB1ol"},
    {"it", 0x0410, "Italiano"},
    {"pt-BR", 0x0416, "Portugu\xC3\xAAs (Brasil)"},
    {"ru", 0x0419, "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
    {"zh-Hans", 0x0804, "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87"},
    {"ja", 0x0411, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
};

}  // namespace

std::span<const TEnglishText> EnglishTexts() {
    return kEnglishTexts;
}

namespace {

// id's place in the English table, or its size.
size_t EnglishIndex(TTextId id) {
    const auto texts = EnglishTexts();
    auto it = std::lower_bound(texts.begin(), texts.end(), id,
                               [](const TEnglishText& t, TTextId key) { return t.Id < key; });
    return it != texts.end() && it->Id == id ? static_cast<size_t>(it - texts.begin())
                                             : texts.size();
}

}  // namespace

const char* EnglishText(TTextId id) {
    const size_t index = EnglishIndex(id);
    return index < EnglishTexts().size() ? EnglishTexts()[index].Text : "";
}

namespace {

// The next conversion of pattern from i on ("%2.2d"), "" at the end, "%" for a "%" that
// starts none; i moves past it.
std::string_view NextConversion(std::string_view pattern, size_t& i) {
    for (; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        const size_t start = i++;
        while (i < pattern.size() &&
               ((pattern[i] >= '0' && pattern[i] <= '9') || pattern[i] == '.'))
            ++i;
        if (i >= pattern.size() ||
            std::string_view("duxs").find(pattern[i]) == std::string_view::npos)
            return "%";
        return pattern.substr(start, ++i - start);
    }
    return {};
}

bool SamePlaceholders(std::string_view english, std::string_view shown) {
    size_t i = 0, j = 0;
    for (;;) {
        const std::string_view a = NextConversion(english, i), b = NextConversion(shown, j);
        if (a != b || a == "%")
            return false;
        if (a.empty())
            return true;
    }
}

}  // namespace

bool TTextTable::Set(TTextId id, std::string text) {
    // The text is used as a C string: checked as it will be shown, up to its first NUL.
    text.resize(std::strlen(text.c_str()));
    const size_t index = EnglishIndex(id);
    if (index >= EnglishTexts().size() || text.empty() ||
        !SamePlaceholders(EnglishTexts()[index].Text, text))
        return false;
    texts_.resize(EnglishTexts().size());
    texts_[index] = std::move(text);
    return true;
}

const char* TTextTable::Find(TTextId id) const {
    const size_t index = EnglishIndex(id);
    return index < texts_.size() && !texts_[index].empty() ? texts_[index].c_str() : nullptr;
}

const char* Text(TTextId id) {
    const char* shown = AppTexts ? AppTexts->Find(id) : nullptr;
    return shown ? shown : EnglishText(id);
}

namespace {

// Our texts take at most three arguments; a fourth is a program error, as is any argument
// the pattern does not take.
std::string Render(std::string_view pattern, const std::vector<std::string>& args) {
    FmtArg fmt[4] = {"", "", "", ""};
    const size_t count = std::min(args.size(), std::size(fmt));
    for (size_t i = 0; i < count; ++i)
        fmt[i] = FmtArg(args[i]);
    if (args.size() > count)
        throw std::logic_error("a text with more arguments than it can take");
    std::string out;
    FormatTo(out, pattern, fmt, fmt + count);
    return out;
}

std::string Render(const TText& text, bool english) {
    std::vector<std::string> args;
    args.reserve(text.Args.size());
    for (const TText& arg : text.Args)
        args.push_back(Render(arg, english));
    if (text.Id == 0) {
        std::string out = text.Plain;
        for (const std::string& arg : args)
            out += arg;
        return out;
    }
    if (!english) {
        // A translation that cannot take its arguments after all shows English instead.
        try {
            return Render(Text(text.Id), args);
        } catch (const std::logic_error&) {
        }
    }
    return Render(EnglishText(text.Id), args);
}

}  // namespace

TText::TText() = default;
TText::TText(std::string plain) : Plain(std::move(plain)) {}
TText::TText(const char* plain) : Plain(plain) {}
TText::TText(TTextId id, std::vector<TText> args) : Id(id), Args(std::move(args)) {}
TText::TText(const TText&) = default;
TText::TText(TText&&) noexcept = default;
TText& TText::operator=(const TText&) = default;
TText& TText::operator=(TText&&) noexcept = default;
TText::~TText() = default;

TText TText::Joined(std::vector<TText> parts) {
    TText text;
    text.Args = std::move(parts);
    return text;
}

std::string TText::English() const {
    return Render(*this, true);
}

std::string TText::Shown() const {
    return Render(*this, false);
}

TTextError::TTextError(TText text) : std::runtime_error(text.English()), text_(std::move(text)) {}

TText ErrorText(const std::exception& e) {
    // No run-time type information in the Windows builds: the catch tells the kinds apart.
    try {
        throw;
    } catch (const TTextError& error) {
        return error.Text();
    } catch (...) {
        return TText(e.what());
    }
}

std::string ShownError(const std::exception& e) {
    return ErrorText(e).Shown();
}

TText ErrnoReason(int error) {
    switch (error) {
        case EACCES:
            return TText(IDS_REASON_ACCESS, {});
        case ENOENT:
            return TText(IDS_REASON_NOT_FOUND, {});
        case ENOSPC:
            return TText(IDS_REASON_NO_SPACE, {});
        case EIO:
            return TText(IDS_REASON_IO, {});
        default:
            return TText(std::strerror(error));
    }
}

std::span<const TLanguage> Languages() {
    return kLanguages;
}

const TLanguage& EnglishLanguage() {
    return Languages().front();
}

namespace {

// Whether a and b are the same tag, letters in any case, "_" taken for "-".
bool SameTag(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) {
            return c == '_' ? '-' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

}  // namespace

const TLanguage* LanguageByTag(std::string_view tag) {
    for (const TLanguage& language : Languages()) {
        if (SameTag(language.Tag, tag))
            return &language;
    }
    return nullptr;
}

const TLanguage& ChooseLanguage(std::string_view preferred) {
    while (!preferred.empty()) {
        const size_t end =
            std::min(preferred.find_first_of(std::string_view(",\0", 2)), preferred.size());
        const std::string_view tag = preferred.substr(0, end);
        preferred.remove_prefix(std::min(end + 1, preferred.size()));
        // "-" before and after each subtag, letters small: "-zh-hant-tw-".
        std::string parts = "-";
        for (char c : tag)
            parts += c == '_' ? '-' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        parts += '-';
        const auto has = [&](const char* subtag) {
            return parts.find(subtag) != std::string::npos;
        };
        const std::string_view language(parts.data() + 1, parts.find('-', 1) - 1);
        const TLanguage* ours = LanguageByTag(language);
        if (language == "pt") {
            ours = LanguageByTag("pt-BR");
        } else if (language == "zh") {
            const bool traditional =
                has("-hant-") || (!has("-hans-") && (has("-tw-") || has("-hk-") || has("-mo-")));
            ours = traditional ? nullptr : LanguageByTag("zh-Hans");
        }
        if (ours != nullptr)
            return *ours;
    }
    return EnglishLanguage();
}

}  // namespace vellomar
