#include "support/paths.h"

#include <gtest/gtest.h>

namespace vellomar {
namespace {

TEST(Paths, Pieces) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\Program Files\\Vellomar\\vellomar.exe", "C:\\Program Files\\Vellomar\\",
         "vellomar.exe"},
        {"C:vellomar.exe", "C:", "vellomar.exe"},
        {"vellomar.exe", "", "vellomar.exe"},
        {"/tmp/x/vellomar.exe", "/tmp/x/", "vellomar.exe"},
        {"C:\\dir\\", "C:\\dir\\", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    }
    ProgramPath = "D:\\Tools\\vellomar.exe";
    EXPECT_EQ(AppDirFile("closeit.pps"), "D:\\Tools\\closeit.pps");
    ProgramPath.clear();
}

}  // namespace
}  // namespace vellomar
