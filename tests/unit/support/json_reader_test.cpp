#include "support/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../common/json_same.h"

using namespace vellomar;
using namespace std::string_literals;

namespace {

// 2^1024 - 2^970 with its decimal point after the first digit: the least number that rounds
// to infinity as a double.
const std::string kOverflow =
    "1.797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179"
    "7758720709633028641669288791094655554785194040263065748867150582068190890200070838367627385"
    "4845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342"
    "711559699508093042880177904174497792e308";

}  // namespace

TEST(JsonReader, TakesAndRefusesWhatTheLibraryDoes) {
    std::string belowOverflow = kOverflow;
    belowOverflow.replace(belowOverflow.size() - 5, 1, "1");
    const std::vector<std::string> cases = {
        // Blanks, the byte order mark, what may follow the value.
        "",
        " ",
        "{}",
        "[]",
        " \t\r\n{ } \n",
        "\xEF\xBB\xBF{}",
        " \xEF\xBB\xBF{}",
        "\xEF\xBB{}",
        "\xEF\xBB\xBF",
        "{}\v",
        "{} x",
        "{}{}",
        "{}"s + '\0',
        "{} "s + '\0' + "x",
        ""s + '\0',
        "["s + '\0' + "]",
        "{\"a\":1}}",
        // Words.
        "true",
        "false",
        "null",
        "nul",
        "truex",
        "TRUE",
        "[true,false,null]",
        "[tru]",
        // Numbers.
        "0",
        "-0",
        "01",
        "-01",
        "-",
        "--1",
        "+1",
        "1.",
        ".5",
        "1.5",
        "-1.5e-3",
        "1e5",
        "1E+5",
        "1e-5",
        "1e",
        "1e+",
        "0x10",
        "1.e5",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "9223372036854775808",
        "99999999999999999999999999",
        "1e308",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1e309",
        "-1e309",
        "1e-400",
        "-1e-99999",
        "0e99999999999",
        "0.0000e99999999999",
        "1e99999999999999999999",
        "0.0001e310",
        "10e308",
        kOverflow,
        belowOverflow,
        kOverflow.substr(0, kOverflow.size() - 4) + "0000e308",
        "-" + kOverflow,
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
        "017977587207096330286416692887910946555547851940402630657488671505820681908902000708383"
        "676273854845817711531764475730270069855571366959622842914819860834936475292719074168444"
        "365510704342711559699508093042880177904174497791",
        std::string(400, '9'),
        "0." + std::string(400, '0') + "1",
        // Texts: escapes, surrogates, UTF-8, control characters.
        R"("a")",
        R"("\u0041\u00e9\u20AC")",
        R"("\ud83d\ude00")",
        R"("\ud83d")",
        R"("\ude00")",
        R"("\ud83d\u0041")",
        R"("\ud83dx")",
        R"("\ud83d\")",
        R"("\uZZZZ")",
        R"("\u12")",
        R"("\x")",
        R"("\/\b\f\n\r\t\"\\")",
        R"("\u0000")",
        "\"a\x01\"",
        "\"a\x7f\"",
        "\"\t\"",
        "\"\xC3\xA9\"",
        "\"\xC3\"",
        "\"\xC3\x28\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xEF\xBF\xBD\"",
        "\"\xF4\x8F\xBF\xBF\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xF0\x9F\x98\x80\"",
        "\"\xFF\"",
        "\"\xC3\\u00e9\"",
        "\"abc",
        "\"\\",
        "\"\\u",
        "'a'",
        // Structure.
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "[1 2]",
        "{\"a\" 1}",
        "{\"a\":}",
        "{a:1}",
        "{1:1}",
        "{\"a\"}",
        "[[[]]]",
        "[1,[2,[3,[4]]]]",
        R"({"a":{"b":{"c":[1]}},"d":[{"e":2},[3],"f"]})",
        R"({"a":1,"a":"two"})",
        R"({"x":[{"a":1,"a":2}]})",
        R"({"":1})",
        "{\"a\":1\n,\"b\":2}",
        std::string(20000, '[') + std::string(20000, ']'),
        std::string(20000, '['),
        std::string(10000, '[') + "1" + std::string(9999, ']'),
        R"({"type":"title","tab":1,"title":"Caf\u00e9","qualifiers":["a",1,[2],{"b":3}]})",
    };
    for (const std::string& text : cases)
        EXPECT_TRUE(JsonReadAlike(text)) << text;
}

TEST(JsonReader, KeepsTwoLevelsAndTheLastOfARepeatedName) {
    const TJsonValue v = ParseJson(R"({"a":[1,"x",[2,3],{"b":4}],"n":-7,"a2":true,"n":-0})");
    ASSERT_EQ(v.Kind, jkObject);
    const TJsonValue* a = v.Find("a");
    ASSERT_TRUE(a && a->Kind == jkArray && a->Items.size() == 4u);
    EXPECT_EQ(a->Items[1].Text, "x");
    EXPECT_EQ(a->Items[2].Kind, jkArray);
    EXPECT_TRUE(a->Items[2].Items.empty());
    EXPECT_EQ(a->Items[3].Kind, jkObject);
    EXPECT_TRUE(a->Items[3].Items.empty() && a->Items[3].Names.empty());
    const TJsonValue* n = v.Find("n");
    ASSERT_TRUE(n && n->Kind == jkInteger);
    EXPECT_EQ(n->Magnitude, 0u);
    EXPECT_EQ(v.Find("b"), nullptr);
}

TEST(JsonReader, SaysWhatAndWhere) {
    try {
        ParseJson("{\"a\":tru}");
        FAIL();
    } catch (const TJsonError& e) {
        EXPECT_STREQ(e.what(), "a value expected at byte 5");
    }
}
