#include "support/policies.h"

#include <gtest/gtest.h>

#include "sim/mem_registry.h"
#include "support/options.h"
#include "support/version_stamp.h"
#include "test_util.h"

namespace vellomar {
namespace {

constexpr TRegRoot HKLM = TRegRoot::LocalMachine;
constexpr TRegRoot HKCU = TRegRoot::CurrentUser;
const char* const kPolicies = "SOFTWARE\\Policies\\Quarnel\\Vellomar";
const char* const kSettings = "SOFTWARE\\Quarnel\\Vellomar";

TRegValue Bytes(TRegType type, std::vector<uint8_t> data) {
    return TRegValue{type, std::move(data)};
}
TRegValue Sz(const char* text) {
    std::string s(text);
    std::vector<uint8_t> data(s.begin(), s.end());
    data.push_back(0);
    return Bytes(TRegType::String, data);
}
TRegValue DWord(uint32_t n) {
    return Bytes(TRegType::DWord, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                   static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)});
}

struct Policies : ::testing::Test {
    sim::TMemRegistry registry;
    TPolicyProblems problems;
    void SetUp() override { AppVersion.ProductName = "Vellomar"; }
    void TearDown() override { AppVersion = {}; }
    void Set(TRegRoot root, const char* name, TRegValue value) {
        registry.CreateKey(root, kPolicies);
        registry.SetValue(root, kPolicies, name, std::move(value));
    }
    TPolicies Read() {
        problems.clear();
        return ReadPolicies(registry, problems);
    }
};

TEST_F(Policies, NoKeyIsNoPolicy) {
    EXPECT_FALSE(Read().Any());
    EXPECT_TRUE(problems.empty());
    registry.CreateKey(HKLM, kPolicies);
    EXPECT_FALSE(Read().Any());
    EXPECT_TRUE(problems.empty());
}

// Each value alone under the machine's key: good ones are taken, bad ones left out with one
// log line that names the value.
TEST_F(Policies, ValuesGoodAndBad) {
    struct Case {
        const char* name;
        TRegValue value;
        const char* taken;  // as Describe shows it, "" for nothing taken
    } cases[] = {
        {"SwitchSmart", DWord(1), "SwitchSmart=1"},
        {"SwitchSmart", DWord(3), "SwitchSmart=3"},
        {"SwitchSmart", DWord(0), ""},
        {"SwitchSmart", DWord(4), ""},
        {"SwitchSmart", DWord(0xFFFFFFFF), ""},
        {"SwitchSmart", Sz("2"), ""},
        {"SwitchSmart", Bytes(TRegType::DWord, {2, 0}), ""},
        {"SwitchSmart", Bytes(TRegType::Binary, {2, 0, 0, 0}), ""},
        {"MonitorTimeout", DWord(3), "MonitorTimeout=3"},
        {"MonitorTimeout", DWord(20), "MonitorTimeout=20"},
        {"MonitorTimeout", DWord(2), ""},
        {"MonitorTimeout", DWord(21), ""},
        {"MonitorTimeout", DWord(0x80000005), ""},
        {"Language", Sz("de"), "Language=de"},
        {"Language", Sz("pt-br"), "Language=pt-BR"},
        {"Language", Sz(""), "Language="},
        {"Language", Sz("xx"), ""},
        {"Language", Sz("de\x01"), ""},
        {"Language", DWord(7), ""},
        {"Language", Bytes(TRegType::ExpandString, {'d', 'e', 0}), ""},
        {"Learning", DWord(0), "Learning=0"},
        {"Learning", DWord(1), "Learning=1"},
        {"Learning", DWord(2), ""},
        {"AddressReaderOff", DWord(1), "AddressReaderOff=1"},
        {"AddressReaderOff", Sz("1"), ""},
        {"TabNotices", DWord(0), "TabNotices=0"},
        {"TabNotices", Bytes(TRegType::Other, {1, 0, 0, 0}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" taken ") + c.taken);
        registry = sim::TMemRegistry();
        Set(HKLM, c.name, c.value);
        const TPolicies p = Read();
        std::string taken;
        if (p.SwitchSmart)
            taken = "SwitchSmart=" + std::to_string(*p.SwitchSmart);
        if (p.MonitorTimeout)
            taken = "MonitorTimeout=" + std::to_string(*p.MonitorTimeout);
        if (p.Language)
            taken = "Language=" + *p.Language;
        if (p.Learning)
            taken = std::string("Learning=") + (*p.Learning ? "1" : "0");
        if (p.AddressReaderOff)
            taken = std::string("AddressReaderOff=") + (*p.AddressReaderOff ? "1" : "0");
        if (p.TabNotices)
            taken = std::string("TabNotices=") + (*p.TabNotices ? "1" : "0");
        EXPECT_EQ(taken, c.taken);
        if (*c.taken) {
            EXPECT_TRUE(problems.empty());
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(
                problems[0].rfind(
                    std::string("Policy HKLM\\") + kPolicies + "\\" + c.name + " ignored: ", 0),
                0u)
                << problems[0];
        }
    }
}

TEST_F(Policies, ListLines) {
    struct Case {
        std::string line;
        bool good;
        const char* title;
        const char* url;
    } cases[] = {
        {"Win a prize|http://ads.example/*", true, "Win a prize", "http://ads.example/*"},
        {"  Spaced  |  http://a/  ", true, "Spaced", "http://a/"},
        {"Title only", true, "Title only", "*"},
        {"|http://only.address/", true, "*", "http://only.address/"},
        {"Two|bars|here", true, "Two", "bars|here"},
        {"Tab\there|x", true, "Tab here", "x"},
        {"Привет*|http://пример/", true, "Привет*", "http://пример/"},
        {"|", false, "", ""},
        {"   |   ", false, "", ""},
        {"Bell\x07|x", false, "", ""},
        {"Del\x7f|x", false, "", ""},
        {std::string(kMaxPolicyLine, 'a'), true, "", ""},
        {std::string(kMaxPolicyLine + 1, 'a'), false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        std::optional<TPolicyEntry> entry = ParsePolicyLine(c.line);
        ASSERT_EQ(entry.has_value(), c.good);
        if (c.good && *c.title) {
            EXPECT_EQ(entry->Title, c.title);
            EXPECT_EQ(entry->URL, c.url);
        }
    }
}

TEST_F(Policies, AListKeepsItsGoodLinesAndTellsTheDamagedOnes) {
    Set(HKLM, "CloseIt", PolicyLines({"Ads|http://ads/*", "", "Bad\x01line", "Prize*"}));
    Set(HKLM, "AllowIt", PolicyLines({"Bank|https://bank/*"}));
    const TPolicies p = Read();
    EXPECT_EQ(p.CloseIt, (std::vector<TPolicyEntry>{{"Ads", "http://ads/*"}, {"Prize*", "*"}}));
    EXPECT_EQ(p.AllowIt, (std::vector<TPolicyEntry>{{"Bank", "https://bank/*"}}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("CloseIt ignored: line 3 is damaged"), std::string::npos);

    // A list of another type is no list; one without its final empty line still reads.
    Set(HKLM, "CloseIt", Sz("Ads|http://ads/"));
    Set(HKLM, "AllowIt", Bytes(TRegType::MultiString, {'A', '|', 'b'}));
    const TPolicies q = Read();
    EXPECT_TRUE(q.CloseIt.empty());
    EXPECT_EQ(q.AllowIt, (std::vector<TPolicyEntry>{{"A", "b"}}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("CloseIt ignored: not a REG_MULTI_SZ"), std::string::npos);
}

TEST_F(Policies, AListHasABound) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < kMaxPolicyEntries + 10; ++i)
        lines.push_back("T" + std::to_string(i));
    Set(HKLM, "CloseIt", PolicyLines(lines));
    EXPECT_EQ(Read().CloseIt.size(), kMaxPolicyEntries);
    EXPECT_EQ(problems.size(), 1u);
}

TEST_F(Policies, TheMachineWinsValueByValueAndTheUserFillsIn) {
    Set(HKLM, "SwitchSmart", DWord(2));
    Set(HKCU, "SwitchSmart", DWord(3));
    Set(HKLM, "MonitorTimeout", DWord(99));  // bad: the user's stands
    Set(HKCU, "MonitorTimeout", DWord(7));
    Set(HKCU, "Learning", DWord(0));
    Set(HKLM, "CloseIt", PolicyLines({"Machine"}));
    Set(HKCU, "CloseIt", PolicyLines({"User"}));
    Set(HKCU, "AllowIt", PolicyLines({"User"}));
    const TPolicies p = Read();
    EXPECT_EQ(p.SwitchSmart, 2);
    EXPECT_EQ(p.MonitorTimeout, 7);
    EXPECT_EQ(p.Learning, false);
    EXPECT_EQ(p.CloseIt, (std::vector<TPolicyEntry>{{"Machine", "*"}}));
    EXPECT_EQ(p.AllowIt, (std::vector<TPolicyEntry>{{"User", "*"}}));
    EXPECT_EQ(problems.size(), 1u);
}

// Options shows the fixed values in place of the user's, keeps them against the controls,
// and OK leaves the user's stored values alone.
TEST_F(Policies, OptionsShowFixedValuesAndStoreOnlyTheUsersOwn) {
    test::TempDir dir;
    test::ProgramSingletons program{dir};
    program.registry.CreateKey(HKLM, kSettings);
    program.registry.SetDWord(HKLM, kSettings, "SwitchSmart", 1);
    program.registry.SetDWord(HKLM, kSettings, "MonitorTimeout", 5);
    program.registry.SetString(HKLM, kSettings, "Language", "fr");
    TFormOptions form("C:\\vellomar.exe");
    form.Policies.SwitchSmart = 2;
    form.Policies.MonitorTimeout = 9;
    form.Policies.Language = "ja";
    form.FormCreate();
    EXPECT_TRUE(form.RBSmart2.Checked);
    EXPECT_EQ(form.EditMonitorTimeout.Text, "9");
    EXPECT_EQ(form.Language, "ja");
    form.UpDown1Click(+1);
    form.SelectLanguage(0);
    EXPECT_EQ(form.EditMonitorTimeout.Text, "9");
    EXPECT_EQ(form.Language, "ja");
    form.SpdBtnOK1Click();
    EXPECT_EQ(form.ModalResult, TModalResult::OK);
    EXPECT_EQ(program.shared.ReadRegInteger(HKLM, kSettings, "SwitchSmart"), 1);
    EXPECT_EQ(program.shared.ReadRegInteger(HKLM, kSettings, "MonitorTimeout"), 5);
    EXPECT_EQ(program.shared.ReadRegString(HKLM, kSettings, "Language"), "fr");

    // The policy goes: the user's own choices show again.
    form.Policies = {};
    form.FormShow();
    EXPECT_TRUE(form.RBSmart1.Checked);
    EXPECT_EQ(form.EditMonitorTimeout.Text, "5");
    EXPECT_EQ(form.Language, "fr");
}

TEST_F(Policies, TheAddressReaderPolicyStandsAboveTheSetting) {
    test::TempDir dir;
    test::ProgramSingletons program{dir};
    program.registry.CreateKey(HKLM, kSettings);
    program.registry.SetDWord(HKLM, kSettings, "AddressReaderOff", 1);
    TPolicies on;
    on.AddressReaderOff = false;
    TPolicies off;
    off.AddressReaderOff = true;
    EXPECT_TRUE(AddressReaderSwitchedOff(HKLM));
    EXPECT_FALSE(AddressReaderSwitchedOff(HKLM, on));
    program.registry.SetDWord(HKLM, kSettings, "AddressReaderOff", 0);
    EXPECT_TRUE(AddressReaderSwitchedOff(HKLM, off));
}

}  // namespace
}  // namespace vellomar
