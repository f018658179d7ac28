#include "support/texts.h"

#include <algorithm>

#include "support/text_format.h"

namespace vellomar {

const TTextSource* AppTexts = nullptr;

const std::vector<TEnglishText>& EnglishTexts() {
    static const std::vector<TEnglishText> texts{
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
    };
    return texts;
}

std::string_view EnglishText(TTextId id) {
    const auto& texts = EnglishTexts();
    auto it = std::lower_bound(texts.begin(), texts.end(), id,
                               [](const TEnglishText& t, TTextId key) { return t.Id < key; });
    return it != texts.end() && it->Id == id ? it->Text : std::string_view();
}

std::string Text(TTextId id) {
    const std::string_view english = EnglishText(id);
    if (AppTexts == nullptr)
        return std::string(english);
    std::optional<std::string> shown = AppTexts->Find(id);
    std::vector<std::string> ours, theirs;
    if (!shown || !PatternConversions(english, ours) || !PatternConversions(*shown, theirs) ||
        ours != theirs)
        return std::string(english);
    return *shown;
}

namespace {

std::string Render(std::string_view pattern, const std::vector<std::string>& args) {
    std::vector<FmtArg> fmt(args.begin(), args.end());
    std::string out;
    FormatTo(out, pattern, fmt.data(), fmt.data() + fmt.size());
    return out;
}

}  // namespace

std::string TText::English() const {
    return Render(EnglishText(Id), Args);
}

std::string TText::Shown() const {
    return Render(Text(Id), Args);
}

TTextError::TTextError(TText text) : std::runtime_error(text.English()), text_(std::move(text)) {}

std::string ShownError(const std::exception& e) {
    // No run-time type information in the Windows builds: the catch tells the kinds apart.
    try {
        throw;
    } catch (const TTextError& error) {
        return error.Text().Shown();
    } catch (...) {
        return e.what();
    }
}

const std::vector<TLanguage>& Languages() {
    static const std::vector<TLanguage> languages{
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
    return languages;
}

const TLanguage& EnglishLanguage() {
    return Languages().front();
}

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '_')
            c = '-';
    }
    return out;
}

}  // namespace

const TLanguage* LanguageByTag(std::string_view tag) {
    const std::string wanted = Lower(tag);
    for (const TLanguage& language : Languages()) {
        if (Lower(language.Tag) == wanted)
            return &language;
    }
    return nullptr;
}

const TLanguage& ChooseLanguage(const std::vector<std::string>& preferred) {
    for (const std::string& tag : preferred) {
        std::vector<std::string> parts;
        const std::string lower = Lower(tag);
        size_t begin = 0;
        while (begin <= lower.size()) {
            size_t end = lower.find('-', begin);
            if (end == std::string::npos)
                end = lower.size();
            parts.push_back(lower.substr(begin, end - begin));
            begin = end + 1;
        }
        const std::string& language = parts[0];
        std::string script, region;
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i].size() == 4 && script.empty() && region.empty())
                script = parts[i];
            else if ((parts[i].size() == 2 || parts[i].size() == 3) && region.empty())
                region = parts[i];
        }
        const char* ours = nullptr;
        if (language == "zh") {
            const bool traditional =
                script == "hant" ||
                (script.empty() && (region == "tw" || region == "hk" || region == "mo"));
            ours = traditional ? nullptr : "zh-Hans";
        } else if (language == "pt") {
            ours = "pt-BR";
        } else {
            const TLanguage* found = LanguageByTag(language);
            ours = found ? found->Tag.data() : nullptr;
        }
        if (ours != nullptr) {
            if (const TLanguage* found = LanguageByTag(ours))
                return *found;
        }
    }
    return EnglishLanguage();
}

}  // namespace vellomar
