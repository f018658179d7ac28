#include "support/options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/paths.h"
#include "support/version_stamp.h"
#include "test_util.h"

namespace vellomar {
namespace {

constexpr TRegRoot HKLM = TRegRoot::LocalMachine;
constexpr TRegRoot HKCU = TRegRoot::CurrentUser;
const char* const kKey = "SOFTWARE\\Quarnel\\Vellomar";
const char* const kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kProgram = "C:\\Program Files\\Vellomar\\vellomar.exe";

struct Options : ::testing::Test {
    test::TempDir dir;
    test::ProgramSingletons program{dir};
    TFormOptions form{kProgram};

    void SetUp() override {
        AppVersion.ProductName = "Vellomar";
        program.registry.CreateKey(HKLM, kKey);
        program.registry.CreateKey(HKLM, kRun);
    }
    void TearDown() override { AppVersion = {}; }

    int Smart() const {
        return form.RBSmart1.Checked * 1 + form.RBSmart2.Checked * 2 + form.RBSmart3.Checked * 3;
    }
    int32_t Stored(const char* name) { return program.shared.ReadRegInteger(HKLM, kKey, name); }
};

TEST_F(Options, FirstStartWithAnEmptyKey) {
    form.FormCreate();
    EXPECT_EQ(Stored("SwitchSmart"), 1);  // written at load
    EXPECT_EQ(Smart(), 1);
    EXPECT_EQ(form.EditMonitorTimeout.Text, "3");
    EXPECT_FALSE(form.CheckBoxAutoStart.Checked);
    form.SpdBtnOK1Click();
    EXPECT_EQ(form.ModalResult, TModalResult::OK);
    EXPECT_EQ(Stored("SwitchSmart"), 1);
    EXPECT_EQ(Stored("MonitorTimeout"), 3);
}

TEST_F(Options, StoredValuesAsTheyLoadAndSaveBack) {
    struct Case {
        int32_t smart, timeout;
        int shownSmart;
        const char* shownTimeout;
        int32_t savedSmart, savedTimeout;
    } cases[] = {
        {0, 0, 1, "3", 1, 3}, {2, 5, 2, "5", 2, 5},  {3, 20, 3, "20", 3, 20},
        {7, 2, 3, "3", 3, 3}, {-1, 1, 3, "3", 3, 3}, {1, 45, 1, "45", 1, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "smart " << c.smart << " timeout " << c.timeout);
        program.registry.SetDWord(HKLM, kKey, "SwitchSmart", static_cast<uint32_t>(c.smart));
        program.registry.SetDWord(HKLM, kKey, "MonitorTimeout", static_cast<uint32_t>(c.timeout));
        TFormOptions fresh(kProgram);
        fresh.FormCreate();
        form = fresh;
        EXPECT_EQ(Smart(), c.shownSmart);
        EXPECT_EQ(form.EditMonitorTimeout.Text, c.shownTimeout);
        EXPECT_EQ(form.MonitorTimeoutSeconds(), std::stoi(c.shownTimeout));
        form.SpdBtnOK1Click();
        EXPECT_EQ(Stored("SwitchSmart"), c.savedSmart);
        EXPECT_EQ(Stored("MonitorTimeout"), c.savedTimeout);
    }
}

TEST_F(Options, TheAddressReaderIsOnUnlessSwitchedOff) {
    EXPECT_FALSE(AddressReaderSwitchedOff(HKLM));
    program.registry.SetDWord(HKLM, kKey, "AddressReaderOff", 0);
    EXPECT_FALSE(AddressReaderSwitchedOff(HKLM));
    program.registry.SetDWord(HKLM, kKey, "AddressReaderOff", 1);
    EXPECT_TRUE(AddressReaderSwitchedOff(HKLM));
    EXPECT_FALSE(AddressReaderSwitchedOff(HKCU));  // another root, no key
}

TEST_F(Options, BinarySettingsStayBinary) {
    program.registry.SetValue(HKLM, kKey, "SwitchSmart", TRegValue{TRegType::Binary, {2, 0, 0, 0}});
    form.FormCreate();
    EXPECT_EQ(Smart(), 2);
    form.CheckSmart(3);
    form.SpdBtnOK1Click();
    auto v = program.registry.Value(HKLM, kKey, "SwitchSmart");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Type, TRegType::Binary);
    EXPECT_EQ(v->Data, (std::vector<uint8_t>{3, 0, 0, 0}));
}

TEST_F(Options, AutoStartIsWrittenQuotedAndReadEitherWay) {
    form.FormCreate();
    form.CheckBoxAutoStart.Checked = true;
    form.SpdBtnOK1Click();
    EXPECT_EQ(program.shared.ReadRegString(HKCU, kRun, "Vellomar"),
              std::string("\"") + kProgram + "\"");
    EXPECT_FALSE(program.registry.Value(HKLM, kRun, "Vellomar")) << "never the machine's key";
    struct Case {
        const char* stored;
        bool ours;
    } cases[] = {
        {"\"C:\\Program Files\\Vellomar\\vellomar.exe\"", true},
        {"C:\\Program Files\\Vellomar\\vellomar.exe", true},
        {"\"c:\\program files\\vellomar\\VELLOMAR.EXE\"", true},
        {"\"C:\\Tools\\vellomar.exe\"", false},
        {"C:\\Program Files\\Vellomar\\vellomar.exe.old", false},
    };
    for (const auto& c : cases) {
        program.registry.SetString(HKCU, kRun, "Vellomar", c.stored);
        form.FormShow();
        EXPECT_EQ(form.CheckBoxAutoStart.Checked, c.ours) << c.stored;
    }
    form.CheckBoxAutoStart.Checked = false;
    form.SpdBtnOK1Click();
    EXPECT_EQ(program.shared.ReadRegString(HKCU, kRun, "Vellomar"),
              "C:\\Program Files\\Vellomar\\vellomar.exe.old")
        << "another program's entry is not ours to remove";
}

TEST_F(Options, AnEmptyAutoStartValueIsDeletedAtLoad) {
    program.registry.SetString(HKLM, kRun, "Vellomar", "");
    form.FormCreate();
    EXPECT_FALSE(form.CheckBoxAutoStart.Checked);
    EXPECT_FALSE(program.registry.Value(HKLM, kRun, "Vellomar"));
}

// A value of another type under our name in the machine's Run key is not ours: it neither
// reads as Auto Start nor hides the user's own entry, and OK for another change keeps that.
TEST_F(Options, AnAutoStartValueOfAnotherTypeHidesNothingAndIsLeftAlone) {
    program.registry.SetDWord(HKLM, kRun, "Vellomar", 1);
    program.registry.SetDWord(HKLM, kKey, "SwitchSmart", 2);
    program.registry.SetDWord(HKLM, kKey, "MonitorTimeout", 7);
    EXPECT_NO_THROW(form.FormCreate());
    EXPECT_EQ(Smart(), 2);
    EXPECT_EQ(form.EditMonitorTimeout.Text, "7");
    EXPECT_FALSE(form.CheckBoxAutoStart.Checked);
    EXPECT_EQ(AutoStartEntry(), "");
    form.CheckBoxAutoStart.Checked = true;
    form.SpdBtnOK1Click();
    const std::string quoted = std::string("\"") + kProgram + "\"";
    EXPECT_EQ(program.shared.ReadRegString(HKCU, kRun, "Vellomar"), quoted);
    EXPECT_EQ(program.registry.Value(HKLM, kRun, "Vellomar")->Type, TRegType::DWord);

    // Another change, on a later opening: the user's entry shows and stays.
    TFormOptions later(kProgram);
    later.FormCreate();
    EXPECT_TRUE(later.CheckBoxAutoStart.Checked);
    later.CheckSmart(3);
    later.SpdBtnOK1Click();
    EXPECT_EQ(later.ModalResult, TModalResult::OK);
    EXPECT_EQ(program.shared.ReadRegString(HKCU, kRun, "Vellomar"), quoted);
    EXPECT_EQ(program.registry.Value(HKLM, kRun, "Vellomar")->Type, TRegType::DWord);
}

// A number stored as text reads as nothing and would never keep the user's choice: OK stores
// it with the right type.
TEST_F(Options, ASettingOfTheWrongTypeIsRewrittenWithTheRightOne) {
    program.registry.SetString(HKLM, kKey, "SwitchSmart", "2");
    program.registry.SetString(HKLM, kKey, "MonitorTimeout", "9");
    form.FormCreate();
    form.CheckSmart(2);
    form.EditMonitorTimeout.Text = "9";
    form.SpdBtnOK1Click();
    EXPECT_EQ(form.ModalResult, TModalResult::OK);
    for (const char* name : {"SwitchSmart", "MonitorTimeout"}) {
        auto v = program.registry.Value(HKLM, kKey, name);
        ASSERT_TRUE(v) << name;
        EXPECT_EQ(v->Type, TRegType::DWord) << name;
    }
    EXPECT_EQ(Stored("SwitchSmart"), 2);
    EXPECT_EQ(Stored("MonitorTimeout"), 9);
}

TEST_F(Options, CancelKeepsTheLiveChoiceUntilTheNextOpening) {
    form.FormCreate();
    form.FormShow();
    form.CheckSmart(2);
    form.UpDown1Click(-1);
    form.SpdBtnCancelClick();
    EXPECT_EQ(form.ModalResult, TModalResult::Cancel);
    EXPECT_EQ(Stored("SwitchSmart"), 1);
    EXPECT_FALSE(program.registry.Value(HKLM, kKey, "MonitorTimeout"));
    EXPECT_EQ(Smart(), 2);  // the monitor answers to Shift now
    EXPECT_EQ(form.EditMonitorTimeout.Text, "2");
    form.FormShow();
    EXPECT_EQ(Smart(), 1);
    // A stored value below 3 never loads, so the box keeps the cancelled choice.
    EXPECT_EQ(form.EditMonitorTimeout.Text, "2");
}

TEST_F(Options, SpinArrowsStayWithinOneToTwenty) {
    form.FormCreate();
    for (int i = 0; i < 30; ++i)
        form.UpDown1Click(+1);
    EXPECT_EQ(form.EditMonitorTimeout.Text, "20");
    for (int i = 0; i < 30; ++i)
        form.UpDown1Click(-1);
    EXPECT_EQ(form.EditMonitorTimeout.Text, "1");
    form.EditMonitorTimeout.Text = "45";  // loaded from the registry, beyond the arrows
    form.UpDown1Click(+1);
    EXPECT_EQ(form.EditMonitorTimeout.Text, "20");
}

TEST_F(Options, ANonNumberIsStoredAsTen) {
    form.FormCreate();
    form.EditMonitorTimeout.Text = "abc";
    EXPECT_EQ(form.MonitorTimeoutSeconds(), 0);
    form.SpdBtnOK1Click();
    EXPECT_EQ(Stored("MonitorTimeout"), 10);
}

// The machine's key as a standard user meets it, and where the settings go for each.
TEST_F(Options, SettingsPersistInTheUsersKeyWhenTheMachinesCannotBeWritten) {
    const char* const kOther = "SOFTWARE\\Quarnel\\Other";
    struct Case {
        const char* name;
        bool machineKey, machineWritable;
        bool perMachine;  // the copy the machine-wide package installed
        TRegRoot expected;
    } cases[] = {
        {"machine key writable", true, true, false, HKLM},
        {"machine key read-only", true, false, false, HKCU},
        {"no machine key", false, true, false, HKCU},
        {"installed per machine, machine key writable", true, true, true, HKCU},
    };
    const std::string marker = dir.File(kPerMachineMarkerName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramPath = dir.File("vellomar.exe");
        std::filesystem::remove(marker);
        if (c.perMachine)
            test::WriteFileBytes(marker, "");
        AppVersion.ProductName = "Other";  // a key of its own for each case
        sim::TMemRegistry registry;
        TSharedRegistry shared(registry);
        SharedRegistry = &shared;
        if (c.machineKey) {
            registry.CreateKey(HKLM, kOther);
            registry.SetDWord(HKLM, kOther, "MonitorTimeout", 9);
        }
        if (!c.machineWritable)
            registry.DenyWrite(HKLM, kOther);
        TFormOptions first(kProgram);
        first.FormCreate();
        EXPECT_EQ(first.SettingsRoot, c.expected);
        // The user's key exists from the start, with the default written into it.
        EXPECT_EQ(shared.ReadRegInteger(c.expected, kOther, "SwitchSmart"), 1);
        first.CheckSmart(2);
        first.EditMonitorTimeout.Text = "12";
        first.SpdBtnOK1Click();
        EXPECT_EQ(first.ModalResult, TModalResult::OK);

        TFormOptions restarted(kProgram);  // the next start of the program
        restarted.FormCreate();
        EXPECT_TRUE(restarted.RBSmart2.Checked);
        EXPECT_EQ(restarted.EditMonitorTimeout.Text, "12");
        if (c.expected == HKCU && c.machineKey) {  // an administrator's values stay untouched
            EXPECT_EQ(shared.ReadRegInteger(HKLM, kOther, "MonitorTimeout"), 9);
        }
        SharedRegistry = &program.shared;
    }
    ProgramPath.clear();
}

TEST_F(Options, SettingsThatCannotBeStoredAnywhereSayWhyAndKeepTheDialogOpen) {
    const std::string kUser = "HKEY_CURRENT_USER\\SOFTWARE\\Quarnel\\Vellomar";
    program.registry.DenyWrite(HKLM, kKey);
    program.registry.DenyWrite(HKCU, kKey);
    form.FormCreate();
    EXPECT_EQ(Smart(), 1);  // the controls still serve as the live settings
    form.CheckSmart(3);
    try {
        form.SpdBtnOK1Click();
        ADD_FAILURE() << "OK reported success";
    } catch (const std::runtime_error& e) {
        std::string text = e.what();
        EXPECT_NE(text.find(kUser + ": the key cannot be created"), std::string::npos) << text;
        EXPECT_NE(text.find("could not store"), std::string::npos) << text;
    }
    EXPECT_EQ(form.ModalResult, TModalResult::None);
    EXPECT_EQ(Smart(), 3);
    form.SpdBtnCancelClick();
    EXPECT_EQ(form.ModalResult, TModalResult::Cancel);
}

// The entry goes to the user's own Run key, never the machine's: an entry there would run
// for every user a program that its owner's unelevated programs can replace. An entry of ours
// that stands in either key is shown, not doubled, and goes when Auto Start is switched off.
TEST_F(Options, AutoStartGoesToTheUsersOwnRunKey) {
    const std::string quoted = std::string("\"") + kProgram + "\"";
    struct Case {
        const char* name;
        bool machineRunWritable;
        TRegRoot existingRoot;
        const char* existing;  // nullptr: none
        bool shown;
        TRegRoot expected;  // where our entry stands after OK
    } cases[] = {
        {"machine Run key writable", true, HKLM, nullptr, false, HKCU},
        {"machine Run key read-only", false, HKLM, nullptr, false, HKCU},
        {"ours already in the user's Run key", true, HKCU, kProgram, true, HKCU},
        {"ours already in the machine's Run key", true, HKLM, kProgram, true, HKLM},
        {"another program's entry in the user's key", true, HKCU, "C:\\Old\\vellomar.exe", false,
         HKCU},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TMemRegistry registry;
        TSharedRegistry shared(registry);
        SharedRegistry = &shared;
        registry.CreateKey(HKLM, kKey);
        registry.CreateKey(HKLM, kRun);
        if (c.existing)
            registry.SetString(c.existingRoot, kRun, "Vellomar", c.existing);
        if (!c.machineRunWritable)
            registry.DenyWrite(HKLM, kRun);
        TFormOptions options(kProgram);
        options.FormCreate();
        EXPECT_EQ(options.CheckBoxAutoStart.Checked, c.shown);
        options.CheckBoxAutoStart.Checked = true;
        options.SpdBtnOK1Click();
        EXPECT_EQ(options.ModalResult, TModalResult::OK);
        const std::string stored = shared.ReadRegString(c.expected, kRun, "Vellomar");
        EXPECT_TRUE(AutoStartEntryNames(stored, kProgram)) << stored;
        TRegRoot other = c.expected == HKLM ? HKCU : HKLM;
        EXPECT_FALSE(registry.Value(other, kRun, "Vellomar")) << "one entry, so one start";
        if (!c.existing) {
            EXPECT_EQ(stored, quoted);
        }
        options.CheckBoxAutoStart.Checked = false;
        options.SpdBtnOK1Click();
        EXPECT_EQ(options.ModalResult, TModalResult::OK);
        EXPECT_FALSE(registry.Value(HKLM, kRun, "Vellomar"));
        EXPECT_FALSE(registry.Value(HKCU, kRun, "Vellomar"));
        SharedRegistry = &program.shared;
    }
}

TEST_F(Options, AnAutoStartEntryOnlyAnAdministratorCanRemoveIsReported) {
    program.registry.SetString(HKLM, kRun, "Vellomar", kProgram);
    program.registry.DenyWrite(HKLM, kRun);
    form.FormCreate();
    EXPECT_TRUE(form.CheckBoxAutoStart.Checked);
    form.SpdBtnOK1Click();  // still on: nothing to store
    EXPECT_EQ(form.ModalResult, TModalResult::OK);
    form.ModalResult = TModalResult::None;
    form.CheckBoxAutoStart.Checked = false;
    try {
        form.SpdBtnOK1Click();
        ADD_FAILURE() << "OK reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Auto Start cannot be switched off "
                                             "(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(form.ModalResult, TModalResult::None);
}

}  // namespace
}  // namespace vellomar

namespace vellomar {
namespace {

// The value "Language" names one of ours or means Windows' own language: a value of another
// type, an unknown or damaged tag, reads as the Windows setting and is written back as "".
TEST_F(Options, TheLanguageIsOneOfOursOrTheWindowsSetting) {
    const struct {
        std::optional<TRegValue> stored;
        const char* loaded;
        int index;
    } cases[] = {
        {std::nullopt, "", 0},
        {TRegValue{TRegType::String, {'d', 'e', 0}}, "de", 2},
        {TRegValue{TRegType::String, {'P', 'T', '-', 'b', 'r', 0}}, "pt-BR", 6},
        {TRegValue{TRegType::String, {'j', 'a', 0}}, "ja", 9},
        {TRegValue{TRegType::String, {'x', 'x', 0}}, "", 0},
        {TRegValue{TRegType::String, {0}}, "", 0},
        {TRegValue{TRegType::DWord, {7, 0, 0, 0}}, "", 0},
        {TRegValue{TRegType::Binary, {'d', 'e'}}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded);
        program.shared.DeleteRegValue(HKLM, kKey, "Language");
        if (c.stored)
            program.registry.SetValue(HKLM, kKey, "Language", *c.stored);
        form.FormCreate();
        EXPECT_EQ(form.Language, c.loaded);
        EXPECT_EQ(form.LanguageIndex(), c.index);
    }
}

TEST_F(Options, TheLanguageChosenIsStoredBesideTheOtherSettings) {
    form.FormCreate();
    const struct {
        int index;
        const char* stored;
    } cases[] = {{1, "en"}, {8, "zh-Hans"}, {0, ""}, {10, ""}, {-1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        form.SelectLanguage(c.index);
        form.SpdBtnOK1Click();
        EXPECT_EQ(program.shared.TryReadRegString(HKLM, kKey, "Language"), c.stored);
        form.FormShow();
        EXPECT_EQ(form.Language, c.stored);
    }
}

}  // namespace
}  // namespace vellomar
