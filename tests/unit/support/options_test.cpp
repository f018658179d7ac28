#include "support/options.h"

#include <gtest/gtest.h>

#include "support/version_stamp.h"
#include "test_util.h"

namespace vellomar {
namespace {

constexpr TRegRoot HKLM = TRegRoot::LocalMachine;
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
    EXPECT_EQ(program.shared.ReadRegString(HKLM, kRun, "Vellomar"),
              std::string("\"") + kProgram + "\"");
    for (const char* stored : {"\"C:\\x y\\v.exe\"", "C:\\v.exe"}) {
        program.registry.SetString(HKLM, kRun, "Vellomar", stored);
        form.FormShow();
        EXPECT_TRUE(form.CheckBoxAutoStart.Checked) << stored;
    }
    form.CheckBoxAutoStart.Checked = false;
    form.SpdBtnOK1Click();
    EXPECT_FALSE(program.registry.Value(HKLM, kRun, "Vellomar"));
}

TEST_F(Options, AnEmptyAutoStartValueIsDeletedAtLoad) {
    program.registry.SetString(HKLM, kRun, "Vellomar", "");
    form.FormCreate();
    EXPECT_FALSE(form.CheckBoxAutoStart.Checked);
    EXPECT_FALSE(program.registry.Value(HKLM, kRun, "Vellomar"));
}

TEST_F(Options, AnAutoStartValueOfAnotherTypeStopsTheLoadWithAnError) {
    program.registry.SetDWord(HKLM, kRun, "Vellomar", 1);
    program.registry.SetDWord(HKLM, kKey, "SwitchSmart", 2);
    EXPECT_THROW(form.FormCreate(), std::runtime_error);
    EXPECT_EQ(Smart(), 2);  // the steps before it took effect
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

TEST_F(Options, WithoutTheSettingsKeyNothingIsWrittenAndNothingFails) {
    AppVersion.ProductName = "Missing";
    form.FormCreate();
    EXPECT_EQ(Smart(), 1);
    form.CheckSmart(3);
    EXPECT_NO_THROW(form.SpdBtnOK1Click());
    EXPECT_EQ(form.ModalResult, TModalResult::OK);
    EXPECT_FALSE(program.registry.Value(HKLM, "SOFTWARE\\Quarnel\\Missing", "SwitchSmart"));
}

}  // namespace
}  // namespace vellomar
