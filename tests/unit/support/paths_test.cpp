#include "support/paths.h"

#include <gtest/gtest.h>

namespace vellomar {
namespace {

TEST(Paths, Pieces) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;  // nullptr: not looked at
    } cases[] = {
        {"C:\\Program Files\\Vellomar\\vellomar.exe", "C:\\Program Files\\Vellomar\\",
         "vellomar.exe"},
        {"C:vellomar.exe", "C:", "vellomar.exe"},
        {"vellomar.exe", "", "vellomar.exe"},
        {"C:\\dir\\", "C:\\dir\\", ""},
        // The folder ends at the last backslash or colon only: a command line's switches stay
        // out of it, and a '/' alone makes no folder.
        {"C:\\P\\v.exe /min", "C:\\P\\", nullptr},
        {"C:\\P\\v.exe /a/b", "C:\\P\\", nullptr},
        {"\\\\server\\share\\v.exe -x /y", "\\\\server\\share\\", nullptr},
        {"/tmp/x/vellomar.exe", "", "vellomar.exe"},
        {"D:/tmp/vellomar.exe", "D:", "vellomar.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        if (c.name) {
            EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        }
    }
}

TEST(Paths, AppDirFileIsInTheProgramsFolder) {
    struct Case {
        const char* program;
        const char* file;
    } cases[] = {
        {"D:\\Tools\\vellomar.exe", "D:\\Tools\\closeit.pps"},
        // The running program's own path: on the build machine its folders end with '/'.
        {"/tmp/x/vellomar.exe", "/tmp/x/closeit.pps"},
        {"vellomar.exe", "closeit.pps"},
    };
    for (const auto& c : cases) {
        ProgramPath = c.program;
        EXPECT_EQ(AppDirFile("closeit.pps"), c.file) << c.program;
    }
    ProgramPath.clear();
}

}  // namespace
}  // namespace vellomar
