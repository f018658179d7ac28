#include "support/texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support/text_format.h"

namespace vellomar {
namespace {

std::string ReadSource(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::filesystem::path kSources = VELLOMAR_SOURCE_DIR;

// The ids text_ids.h defines, by name.
std::map<std::string, int> DefinedIds(const std::string& header) {
    std::map<std::string, int> ids;
    const std::regex define(R"(#define (IDS_\w+) (\d+))");
    for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it)
        ids[(*it)[1]] = std::stoi((*it)[2]);
    return ids;
}

// A string as the resource compiler reads it: "" is a quote, \\ \n \r \t \" their characters.
std::string Unescape(const std::string& quoted) {
    std::string out;
    for (size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"' && i + 1 < quoted.size() && quoted[i + 1] == '"') {
            out += '"';
            ++i;
        } else if (c == '\\' && i + 1 < quoted.size()) {
            const char n = quoted[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
        } else {
            out += c;
        }
    }
    return out;
}

struct TLanguageFile {
    std::string LanguageLine;
    std::vector<std::pair<std::string, std::string>> Texts;  // id name, text
};

TLanguageFile ParseLanguageFile(const std::string& text) {
    TLanguageFile file;
    std::istringstream lines(text);
    const std::regex entry(R"re(^\s*(IDS_\w+)\s*,?\s*"((?:[^"]|"")*)"\s*$)re");
    const std::regex language(R"(^\s*LANGUAGE\s+(.*?)\s*$)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, entry))
            file.Texts.emplace_back(m[1], Unescape(m[2]));
        else if (std::regex_match(line, m, language))
            file.LanguageLine = m[1];
    }
    return file;
}

// Everything wrong with one language's file: an id missing, twice or unknown, an empty text,
// a text whose placeholders are not exactly the English text's, or a stray "%".
std::vector<std::string> FileProblems(const TLanguageFile& file,
                                      const std::map<std::string, int>& ids) {
    std::vector<std::string> problems;
    std::map<std::string, int> seen;
    for (const auto& [name, text] : file.Texts) {
        if (++seen[name] == 2)
            problems.push_back(name + " twice");
        auto id = ids.find(name);
        if (id == ids.end()) {
            problems.push_back(name + " unknown");
            continue;
        }
        std::vector<std::string> english, translated;
        PatternConversions(EnglishText(static_cast<TTextId>(id->second)), english);
        if (text.empty())
            problems.push_back(name + " empty");
        else if (!PatternConversions(text, translated))
            problems.push_back(name + " has a % that starts no placeholder");
        else if (translated != english)
            problems.push_back(name + " placeholders differ from English");
    }
    for (const auto& [name, value] : ids) {
        if (!seen.count(name))
            problems.push_back(name + " missing");
    }
    return problems;
}

TEST(Texts, EveryIdHasOneEnglishTextInOrder) {
    const auto ids = DefinedIds(ReadSource(kSources / "src/support/text_ids.h"));
    ASSERT_FALSE(ids.empty());
    std::set<int> numbers;
    for (const auto& [name, number] : ids) {
        EXPECT_TRUE(numbers.insert(number).second) << name << " shares its number";
        EXPECT_STRNE(EnglishText(static_cast<TTextId>(number)), "") << name;
    }
    const auto& texts = EnglishTexts();
    EXPECT_EQ(texts.size(), ids.size());
    for (size_t i = 1; i < texts.size(); ++i)
        EXPECT_LT(texts[i - 1].Id, texts[i].Id) << "the table is searched in the order of ids";
    for (const auto& text : texts) {
        std::vector<std::string> conversions;
        EXPECT_TRUE(PatternConversions(text.Text, conversions)) << text.Text;
    }
}

// Each language's file holds every id once, with exactly the English text's placeholders in
// the same order: a missing or extra one would throw, or show the wrong value, at run time.
TEST(Texts, EveryLanguageFileHasEveryTextWithTheEnglishPlaceholders) {
    const auto ids = DefinedIds(ReadSource(kSources / "src/support/text_ids.h"));
    const std::map<std::string, std::string> languageLines{
        {"de", "0x07, 0x01"},      {"fr", "0x0C, 0x01"},    {"es", "0x0A, 0x03"},
        {"it", "0x10, 0x01"},      {"pt-BR", "0x16, 0x01"}, {"ru", "0x19, 0x01"},
        {"zh-Hans", "0x04, 0x02"}, {"ja", "0x11, 0x01"}};
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kSources / "src/win32/res/lang"))
        files.insert(entry.path().stem().string());
    std::set<std::string> tags;
    for (const TLanguage& language : Languages()) {
        if (language.LangId == EnglishLanguage().LangId)
            continue;
        const std::string tag(language.Tag);
        tags.insert(tag);
        SCOPED_TRACE(tag);
        // The LANGUAGE line carries the language's id: primary in the low ten bits.
        ASSERT_TRUE(languageLines.count(tag));
        const unsigned primary = language.LangId & 0x3FF, sub = language.LangId >> 10;
        char expected[16];
        std::snprintf(expected, sizeof(expected), "0x%02X, 0x%02X", primary, sub);
        EXPECT_EQ(languageLines.at(tag), expected);
        const TLanguageFile file =
            ParseLanguageFile(ReadSource(kSources / "src/win32/res/lang" / (tag + ".rc")));
        EXPECT_EQ(file.LanguageLine, languageLines.at(tag));
        const auto problems = FileProblems(file, ids);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
    EXPECT_EQ(files, tags) << "one file for each language but English, and no other";
}

// The check itself finds each kind of fault in a small planted file.
TEST(Texts, TheLanguageFileCheckFindsPlantedFaults) {
    const std::map<std::string, int> ids{{"IDS_LIST_RECORD", IDS_LIST_RECORD},
                                         {"IDS_OK", IDS_OK},
                                         {"IDS_NOTICE_NO_LOG", IDS_NOTICE_NO_LOG}};
    const struct {
        const char* file;
        std::vector<std::string> problems;
    } cases[] = {
        {"LANGUAGE 0x07, 0x01\n IDS_OK \"OK\"\n IDS_LIST_RECORD \"Eintrag %d von %d: %s\"\n"
         " IDS_NOTICE_NO_LOG \"Kein Protokoll:\\n%s\"\n",
         {}},
        {" IDS_OK \"OK\"\n IDS_LIST_RECORD \"Eintrag %d von %d\"\n IDS_NOTICE_NO_LOG \"%s\"\n",
         {"IDS_LIST_RECORD placeholders differ from English"}},
        {" IDS_OK \"OK %s\"\n IDS_LIST_RECORD \"%d %d %s\"\n IDS_NOTICE_NO_LOG \"%s\"\n",
         {"IDS_OK placeholders differ from English"}},
        {" IDS_OK \"OK\"\n IDS_LIST_RECORD \"%s %d %d\"\n IDS_NOTICE_NO_LOG \"%s\"\n",
         {"IDS_LIST_RECORD placeholders differ from English"}},
        {" IDS_OK \"100 %\"\n IDS_LIST_RECORD \"%d %d %s\"\n IDS_NOTICE_NO_LOG \"%s\"\n",
         {"IDS_OK has a % that starts no placeholder"}},
        {" IDS_OK \"OK\"\n IDS_LIST_RECORD \"%d %d %s\"\n", {"IDS_NOTICE_NO_LOG missing"}},
        {" IDS_OK \"OK\"\n IDS_OK \"OK\"\n IDS_LIST_RECORD \"%d %d %s\"\n"
         " IDS_NOTICE_NO_LOG \"%s\"\n IDS_NOPE \"x\"\n",
         {"IDS_OK twice", "IDS_NOPE unknown"}},
        {" IDS_OK \"\"\n IDS_LIST_RECORD \"%d %d %s\"\n IDS_NOTICE_NO_LOG \"%s\"\n",
         {"IDS_OK empty"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(FileProblems(ParseLanguageFile(c.file), ids), c.problems);
    }
}

TEST(Texts, ResourceStringsReadAsTheResourceCompilerReadsThem) {
    const TLanguageFile file = ParseLanguageFile(
        " IDS_A \"Die Datei \"\"%s\"\" \\\\Programs\\\\ \\r\\nzwei\"\n IDS_B, \"„Immer“\"\n");
    ASSERT_EQ(file.Texts.size(), 2u);
    EXPECT_EQ(file.Texts[0].second, "Die Datei \"%s\" \\Programs\\ \r\nzwei");
    EXPECT_EQ(file.Texts[1].second, "\xE2\x80\x9EImmer\xE2\x80\x9C");
}

TEST(Texts, PatternConversionsAreListedInOrder) {
    const struct {
        const char* pattern;
        bool valid;
        std::vector<std::string> conversions;
    } cases[] = {
        {"plain", true, {}},
        {"Record %d from %d. Added: %s", true, {"%d", "%d", "%s"}},
        {"%%LOCALAPPDATA%%\\%s", true, {"%s"}},
        {"%2.2d/%4.4d %x %u", true, {"%2.2d", "%4.4d", "%x", "%u"}},
        {"100 %", false, {}},
        {"%L", false, {}},
        {"%5", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::string> conversions;
        EXPECT_EQ(PatternConversions(c.pattern, conversions), c.valid);
        if (c.valid) {
            EXPECT_EQ(conversions, c.conversions);
        }
    }
}

struct TextsInForce : ::testing::Test {
    TTextTable german;
    void SetUp() override { AppTexts = &german; }
    void TearDown() override { AppTexts = nullptr; }
};

// A translation that would not take the English text's arguments is not kept: English shows.
TEST_F(TextsInForce, TheUserReadsTheLanguageAndEnglishWhereItHasNoSoundText) {
    const struct {
        TTextId id;
        const char* translation;  // null: none
        bool kept;
    } cases[] = {
        {IDS_CANCEL, "Abbrechen", true},
        {IDS_EXIT, nullptr, false},
        {IDS_OK, "", false},
        {IDS_NOTICE_NO_LOG, "Kein Protokoll:\n%s", true},
        {IDS_LIST_RECORD, "Eintrag %d von %d", false},   // one placeholder short
        {IDS_NOTICE_FOLDER, "Ordner %s %d", false},      // one too many
        {IDS_NOTICE_DAMAGED_MANY, "%s %s %d", false},    // of another kind
        {IDS_NOTICE_DAMAGED_ONE, "100 % %s %s", false},  // a "%" that starts none
        {IDS_OPT_NOT_STORED_LIST, "%%%s%%", true},
        {9999, "unknown", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.translation) {
            EXPECT_EQ(german.Set(c.id, c.translation), c.kept);
        }
        EXPECT_STREQ(Text(c.id), c.kept ? c.translation : EnglishText(c.id));
    }
    german.Clear();
    EXPECT_STREQ(Text(IDS_CANCEL), "Cancel");
}

// A string table's text is used up to its first NUL: it is checked as such, so that a
// translation whose placeholder hides behind a NUL shows English rather than throwing.
TEST_F(TextsInForce, ATranslationIsCheckedUpToItsFirstNul) {
    using namespace std::string_literals;
    EXPECT_FALSE(german.Set(IDS_NOTICE_FOLDER, "Ordner\0 %s"s));
    EXPECT_FALSE(german.Set(IDS_CANCEL, "\0Abbrechen"s));
    EXPECT_STREQ(Text(IDS_CANCEL), "Cancel");
    const TText folder{IDS_NOTICE_FOLDER, {"C:\\x"}};
    EXPECT_EQ(folder.Shown(), folder.English());
    EXPECT_TRUE(german.Set(IDS_NOTICE_NO_LOG, "Kein Protokoll:\n%s\0 %s"s));
    EXPECT_STREQ(Text(IDS_NOTICE_NO_LOG), "Kein Protokoll:\n%s");
}

TEST_F(TextsInForce, ATextWithArgumentsIsEnglishForTheLogAndTranslatedForTheUser) {
    ASSERT_TRUE(german.Set(IDS_NOTICE_NO_LOG, "Kein Protokoll:\n%s"));
    const TText text{IDS_NOTICE_NO_LOG, {"Cannot write log file \"C:\\x\\%s.LOG\""}};
    EXPECT_EQ(text.English(),
              "Vellomar cannot write its log, and goes on without it:\nCannot write log file "
              "\"C:\\x\\%s.LOG\"");
    EXPECT_EQ(text.Shown(), "Kein Protokoll:\nCannot write log file \"C:\\x\\%s.LOG\"");
    const TTextError error(text);
    EXPECT_EQ(std::string(error.what()), text.English());
    try {
        throw error;
    } catch (const std::exception& e) {
        EXPECT_EQ(ShownError(e), text.Shown());
    }
    try {
        throw std::runtime_error("System error 5.");
    } catch (const std::exception& e) {
        EXPECT_EQ(ShownError(e), "System error 5.");
    }
}

// An error inside an error (a file that cannot be read, inside the note that it is kept as it
// is), with the C library's reason: each part in the user's language where it has one, each
// in English for the log, and what has no text of ours (a system's reason, a name) as it is.
TEST_F(TextsInForce, AnErrorInsideAnErrorIsTranslatedPartByPart) {
    ASSERT_TRUE(german.Set(IDS_ERR_KEPT_AS_IT_IS, "%s\n\nBleibt, wie sie ist."));
    ASSERT_TRUE(german.Set(IDS_ERR_READ_FILE, "„%s“ ist nicht lesbar. %s"));
    ASSERT_TRUE(german.Set(IDS_REASON_ACCESS, "Zugriff verweigert"));
    const TText access(IDS_ERR_KEPT_AS_IT_IS,
                       {TText(IDS_ERR_READ_FILE, {"C:\\%s.pps", ErrnoReason(EACCES)})});
    EXPECT_EQ(access.Shown(),
              "„C:\\%s.pps“ ist nicht lesbar. Zugriff verweigert\n\nBleibt, wie sie ist.");
    EXPECT_EQ(access.English().substr(0, 63),
              "Cannot read file \"C:\\%s.pps\". Permission denied\n\nVellomar keeps");
    // A reason we have no text for is the library's own, in both.
    const TText other(IDS_ERR_READ_FILE, {"x", ErrnoReason(EBADF)});
    EXPECT_EQ(other.Shown(), "„x“ ist nicht lesbar. " + std::string(std::strerror(EBADF)));
    EXPECT_EQ(other.English(), "Cannot read file \"x\". " + std::string(std::strerror(EBADF)));
    // Parts joined one after another; empty is nothing to tell.
    const TText joined = TText::Joined({"HKCU\\Key: ", TText(IDS_REASON_ACCESS, {})});
    EXPECT_EQ(joined.Shown(), "HKCU\\Key: Zugriff verweigert");
    EXPECT_EQ(joined.English(), "HKCU\\Key: Permission denied");
    EXPECT_FALSE(joined.Empty());
    EXPECT_TRUE(TText().Empty());
    try {
        throw TTextError(access);
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorText(e).Shown(), access.Shown());
        EXPECT_EQ(std::string(e.what()), access.English());
    }
}

TEST(Texts, LanguagesByTheirTags) {
    const struct {
        const char* tag;
        const char* found;
    } cases[] = {
        {"de", "de"},           {"DE", "de"},        {"pt-br", "pt-BR"}, {"pt_BR", "pt-BR"},
        {"zh-hans", "zh-Hans"}, {"ja", "ja"},        {"", nullptr},      {"pt", nullptr},
        {"xx", nullptr},        {"de\x01", nullptr}, {"de ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const TLanguage* language = LanguageByTag(c.tag);
        EXPECT_EQ(language ? std::string(language->Tag) : "none", c.found ? c.found : "none");
    }
}

// Windows' display languages, in the user's order, each along its parents to one of ours.
TEST(Texts, TheDisplayLanguageFallsBackAlongItsParentsToEnglish) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view preferred;
        const char* chosen;
    } cases[] = {
        {"de-DE", "de"},
        {"de-AT", "de"},
        {"de-CH\0\0"sv, "de"},
        {"en-GB", "en"},
        {"fr-CA", "fr"},
        {"es-MX", "es"},
        {"es-419", "es"},
        {"it-IT", "it"},
        {"pt-BR", "pt-BR"},
        {"pt-PT", "pt-BR"},  // our Portuguese is read in Portugal too
        {"pt", "pt-BR"},
        {"ru-RU", "ru"},
        {"ru-UA", "ru"},
        {"zh-CN", "zh-Hans"},
        {"zh-SG", "zh-Hans"},
        {"zh-Hans-HK", "zh-Hans"},
        {"zh", "zh-Hans"},
        {"zh-TW", "en"},  // Traditional Chinese is no child of Simplified
        {"zh-Hant", "en"},
        {"zh-HK", "en"},
        {"zh-Hant-TW\0ja-JP\0\0"sv, "ja"},
        {"zh-Hant-TW,ja-JP", "ja"},
        {"sr-Latn", "en"},
        {"sr-Latn-RS\0de-DE\0\0"sv, "de"},
        {"ja_JP", "ja"},
        {"JA-jp", "ja"},
        {"", "en"},
        {"\0\0"sv, "en"},
        {"-", "en"},
        {"x-private", "en"},
        {"dev", "en"},
        {"d", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.preferred)));
        EXPECT_EQ(ChooseLanguage(c.preferred).Tag, c.chosen);
    }
}

}  // namespace
}  // namespace vellomar
