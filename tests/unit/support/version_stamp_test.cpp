/*
 * Checks how a version text or a fixed block of numbers becomes a four-number stamp, and how the
 * stamp and the system's registry values are written to the log. A fake reader supplies the
 * resource; ReadVersionStamp keeps the result in shared state that LogVersionStamp and VersionText
 * use, so the read has to come first. The log tests compare the whole file byte for byte.
 */
#include "support/version_stamp.h"

#include <gtest/gtest.h>

#include "monitor/system_info.h"
#include "test_util.h"

namespace vellomar {
namespace {

// Answers each read with whatever the test last put in resource, nullopt included, and remembers
// the file name it was asked for.
struct FakeReader : TVersionReader {
    std::optional<TVersionResource> resource;
    std::string askedFor;
    std::optional<TVersionResource> Read(const std::string& fileName) override {
        askedFor = fileName;
        return resource;
    }
};

TEST(VersionStamp, ParsesFileVersionTexts) {
    struct Case {
        const char* text;
        // Empty pieces are skipped, but a piece that is no number takes its place as 0:
        // "1..2,,.3.4" gives 1, 2, 3, 4 and "1.x2.3.4" gives 1, 0, 3, 4. For 70000, 70000 - 65536
        // = 4464 is kept.
        int16_t numbers[4];
    } cases[] = {
        {"1.0.5.34", {1, 0, 5, 34}},
        {"2, 1, 0, 7", {2, 1, 0, 7}},
        {"3.2.1", {3, 2, 1, 0}},
        {"1..2,,.3.4", {1, 2, 3, 4}},
        {".,1.2", {1, 2, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1.x2.3.4", {1, 0, 3, 4}},
        {"1 .2", {0, 2, 0, 0}},  // a trailing blank makes a piece no number
        {"-1.+2", {-1, 2, 0, 0}},
        {"70000.65535", {4464, -1, 0, 0}},  // 16 bits are kept
        {"99999999999.1", {0, 1, 0, 0}},    // beyond 32 bits is no number
        {"", {0, 0, 0, 0}},
        {"garbage\x01\xff", {0, 0, 0, 0}},
        {" ", {0, 0, 0, 0}},
        {"-", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Left uninitialised on purpose of the check: the zeros expected for "" or "-" appear
        // reliably only if ParseVersionText writes all four places.
        int16_t n[4];
        ParseVersionText(c.text, n);
        EXPECT_EQ((std::vector<int16_t>{n, n + 4}),
                  (std::vector<int16_t>{c.numbers, c.numbers + 4}))
            << "text: " << c.text;
    }
}

TEST(VersionStamp, FromResource) {
    TVersionResource r;
    r.FileVersion = "";
    r.Fixed[0] = 1;
    r.Fixed[1] = 0;
    r.Fixed[2] = 5;
    r.Fixed[3] = 34;
    r.ProductName = std::string(30, 'P');
    TVersionStamp s = VersionStampFrom(r);  // an empty text falls back to the fixed block
    EXPECT_EQ(s.Major, 1);
    EXPECT_EQ(s.Release, 5);
    EXPECT_EQ(s.Build, 34);
    // The stamp keeps 23 characters of the product name; the other 7 of the 30 are cut off.
    EXPECT_EQ(s.ProductName, std::string(23, 'P'));

    TVersionStamp none = VersionStampFrom(std::nullopt);
    EXPECT_EQ(none.Major + none.Minor + none.Release + none.Build, 0);
    EXPECT_EQ(none.ProductName, "");
}

TEST(VersionStamp, LogLineAndVersionText) {
    test::TempDir dir;
    test::ProgramSingletons program(dir);
    FakeReader reader;
    reader.resource = TVersionResource{"1.0.5.34", "Vellomar", {}};
    ReadVersionStamp(reader, "C:\\Apps\\Vel lomar\\vellomar.exe");
    EXPECT_EQ(reader.askedFor, "C:\\Apps\\Vel lomar\\vellomar.exe");
    LogVersionStamp("C:\\Apps\\Vel lomar\\vellomar.exe");
    EXPECT_EQ(test::ReadFileBytes(dir.File("vellomar.LOG")),
              std::string(kUtf8ByteOrderMark) + "File vellomar.exe Version(1.0.5.34)\r\n");
    EXPECT_EQ(VersionText(), "Vellomar 1.5 (34)");

    reader.resource.reset();  // no resource: zeros, no error
    ReadVersionStamp(reader, "x.exe");
    EXPECT_EQ(VersionText(), " 0.0 (0)");
    // AppVersion is global, so it is cleared here to keep this test's stamp out of later tests.
    AppVersion = {};
}

TEST(SystemInfo, TwoLinesFromTheRegistryWithFallbacks) {
    test::TempDir dir;
    test::ProgramSingletons program(dir);
    const auto hklm = TRegRoot::LocalMachine;
    const char* nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    program.registry.SetString(hklm, nt, "ProductName", "Windows 10 Pro");
    program.registry.SetString(hklm, nt, "CurrentVersion", "6.3");
    program.registry.SetString(hklm, nt, "CurrentBuildNumber", "19045");
    // An unreadable value leaves its place empty instead of stopping the start.
    program.registry.SetDWord(hklm, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", 11);
    LogSystemInfo();
    EXPECT_EQ(test::ReadFileBytes(dir.File("vellomar.LOG")),
              std::string(kUtf8ByteOrderMark) +
                  "OS Info: Windows 10 Pro WinVersion=6.3/19045\r\nIE Info: Ver=\r\n");

    // A 9x-style product name under Windows wins, with its own numbers.
    const char* w = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    program.registry.SetString(hklm, w, "ProductName", "Windows 98");
    program.registry.SetString(hklm, w, "VersionNumber", "4.10.2222");
    program.registry.SetString(hklm, w, "SubVersionNumber", " A ");
    program.registry.SetString(hklm, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", "6.0");
    // The file now exists but is empty, and the lines that follow are expected without the byte
    // order mark that began the new file above.
    test::WriteFileBytes(dir.File("vellomar.LOG"), "");
    LogSystemInfo();
    EXPECT_EQ(test::ReadFileBytes(dir.File("vellomar.LOG")),
              "OS Info: Windows 98 WinVersion=4.10.2222/ A \r\nIE Info: Ver=6.0\r\n");
}

}  // namespace
}  // namespace vellomar
