#include "support/reg_proc.h"

#include <gtest/gtest.h>

#include "sim/mem_registry.h"

namespace vellomar {
namespace {

constexpr TRegRoot HKLM = TRegRoot::LocalMachine;
const char* const kKey = "SOFTWARE\\Quarnel\\Vellomar";

struct Registry : ::testing::Test {
    sim::TMemRegistry store;
    TSharedRegistry reg{store};
    void SetUp() override { store.CreateKey(HKLM, kKey); }
    void TearDown() override { EXPECT_EQ(store.OpenKeyCount(), 0) << "a helper left a key open"; }
};

TEST_F(Registry, ReadsByType) {
    using B = std::vector<uint8_t>;
    struct Case {
        const char* what;
        std::optional<TRegValue> value;
        std::string text;  // expected ReadRegString, "!" for an error
        int32_t number;    // expected ReadRegInteger
    } cases[] = {
        {"missing", std::nullopt, "", 0},
        {"string", TRegValue{TRegType::String, B{'a', 'b', 0}}, "ab", 0},
        {"string cut at NUL", TRegValue{TRegType::String, B{'a', 0, 'b', 0}}, "a", 0},
        {"string without NUL", TRegValue{TRegType::String, B{'a', 'b'}}, "ab", 0},
        {"empty string", TRegValue{TRegType::String, B{}}, "", 0},
        {"expandable, not expanded", TRegValue{TRegType::ExpandString, B{'%', 'X', '%', 0}}, "%X%",
         0},
        {"dword", TRegValue{TRegType::DWord, B{0x2D, 0, 0, 0}}, "!", 45},
        {"negative dword", TRegValue{TRegType::DWord, B{0xFF, 0xFF, 0xFF, 0xFF}}, "!", -1},
        {"short dword", TRegValue{TRegType::DWord, B{7}}, "!", 0},
        {"binary of four", TRegValue{TRegType::Binary, B{2, 0, 0, 0}}, "!", 2},
        {"binary of three", TRegValue{TRegType::Binary, B{2, 0, 0}}, "!", 0},
        {"binary of eight", TRegValue{TRegType::Binary, B{2, 0, 0, 0, 0, 0, 0, 0}}, "!", 0},
        {"other type", TRegValue{TRegType::Other, B{1, 2}}, "!", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.CreateKey(HKLM, "T");
        if (c.value)
            store.SetValue(HKLM, "T", "V", *c.value);
        else
            store.SetValue(HKLM, "T", "Other", TRegValue{});
        if (c.text == "!")
            EXPECT_THROW(reg.ReadRegString(HKLM, "T", "V"), std::runtime_error);
        else
            EXPECT_EQ(reg.ReadRegString(HKLM, "T", "V"), c.text);
        EXPECT_EQ(reg.ReadRegInteger(HKLM, "T", "V"), c.number);
        reg.DeleteRegValue(HKLM, "T", "V");
    }
}

TEST_F(Registry, AMissingKeyReadsEmptyAndIsNeverCreated) {
    EXPECT_EQ(reg.ReadRegString(HKLM, "SOFTWARE\\Nobody", "X"), "");
    EXPECT_EQ(reg.ReadRegInteger(HKLM, "SOFTWARE\\Nobody", "X"), 0);
    EXPECT_FALSE(reg.WriteRegString(HKLM, "SOFTWARE\\Nobody", "X", "v"));
    EXPECT_FALSE(reg.WriteRegInteger(HKLM, "SOFTWARE\\Nobody", "X", 1));
    reg.DeleteRegValue(HKLM, "SOFTWARE\\Nobody", "X");
    EXPECT_EQ(store.OpenKey(HKLM, "SOFTWARE\\Nobody", TRegAccess::Read), nullptr);
}

TEST_F(Registry, AKeyWithoutWriteRightsIsReadButNotWritten) {
    store.SetDWord(HKLM, kKey, "SwitchSmart", 2);
    store.DenyWrite(HKLM, kKey);
    EXPECT_EQ(reg.ReadRegInteger(HKLM, kKey, "SwitchSmart"), 2);
    EXPECT_FALSE(reg.WriteRegInteger(HKLM, kKey, "SwitchSmart", 3));
    EXPECT_EQ(reg.ReadRegInteger(HKLM, kKey, "SwitchSmart"), 2);
}

TEST_F(Registry, WriteIntegerKeepsTheStoredKind) {
    using B = std::vector<uint8_t>;
    struct Case {
        const char* what;
        std::optional<TRegValue> before;
        TRegValue after;
    } cases[] = {
        {"missing becomes DWORD", std::nullopt, {TRegType::DWord, B{0xFD, 0xFF, 0xFF, 0xFF}}},
        {"DWORD stays DWORD",
         TRegValue{TRegType::DWord, B{1, 0, 0, 0}},
         {TRegType::DWord, B{0xFD, 0xFF, 0xFF, 0xFF}}},
        {"binary stays binary",
         TRegValue{TRegType::Binary, B{1, 0, 0, 0}},
         {TRegType::Binary, B{0xFD, 0xFF, 0xFF, 0xFF}}},
        {"odd binary becomes four bytes",
         TRegValue{TRegType::Binary, B{1}},
         {TRegType::Binary, B{0xFD, 0xFF, 0xFF, 0xFF}}},
        // A number stored as text reads as 0: left so, the choice would never be kept.
        {"string becomes DWORD",
         TRegValue{TRegType::String, B{'7', 0}},
         {TRegType::DWord, B{0xFD, 0xFF, 0xFF, 0xFF}}},
        {"expandable becomes DWORD",
         TRegValue{TRegType::ExpandString, B{'7', 0}},
         {TRegType::DWord, B{0xFD, 0xFF, 0xFF, 0xFF}}},
        {"other becomes DWORD",
         TRegValue{TRegType::Other, B{9}},
         {TRegType::DWord, B{0xFD, 0xFF, 0xFF, 0xFF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reg.DeleteRegValue(HKLM, kKey, "N");
        if (c.before)
            store.SetValue(HKLM, kKey, "N", *c.before);
        EXPECT_TRUE(reg.WriteRegInteger(HKLM, kKey, "N", -3));
        auto v = store.Value(HKLM, kKey, "N");
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Type, c.after.Type);
        EXPECT_EQ(v->Data, c.after.Data);
    }
}

TEST_F(Registry, WritesGoThroughAtOnceAndPathsMayStartWithABackslash) {
    int flushes = store.FlushCount();
    EXPECT_TRUE(
        reg.WriteRegString(HKLM, "\\SOFTWARE\\Quarnel\\Vellomar", "Path", "C:\\a b\\v.exe"));
    EXPECT_EQ(store.FlushCount(), flushes + 1);
    EXPECT_EQ(reg.ReadRegString(HKLM, kKey, "Path"), "C:\\a b\\v.exe");
    reg.DeleteRegValue(HKLM, kKey, "Path");
    reg.DeleteRegValue(HKLM, kKey, "Path");  // a missing value is no error
    EXPECT_EQ(reg.ReadRegString(HKLM, kKey, "Path"), "");
}

TEST_F(Registry, TheFreeHelpersUseTheSharedObject) {
    SharedRegistry = nullptr;
    EXPECT_THROW(ReadRegInteger(HKLM, kKey, "X"), std::logic_error);
    SharedRegistry = &reg;
    EXPECT_TRUE(WriteRegInteger(HKLM, kKey, "X", 5));
    EXPECT_EQ(ReadRegInteger(HKLM, kKey, "X"), 5);
    SharedRegistry = nullptr;
}

}  // namespace
}  // namespace vellomar
