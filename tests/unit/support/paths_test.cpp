#include "support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_util.h"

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

// Only the copy with the marker beside it moves the user's files, into a folder of its own in
// the user's roaming folder, made when missing; everything else keeps them beside the program.
TEST(Paths, TheDataFolderOfEachKindOfCopy) {
    test::TempDir dir;
    test::ProgramSingletons singletons{dir};
    std::filesystem::create_directories(dir.File("Program"));
    std::filesystem::create_directories(dir.File("Roaming/Vellomar"));
    std::filesystem::create_directories(dir.File("Fresh"));
    const std::string marker = dir.File("Program/vellomar.machine");
    struct Case {
        const char* name;
        bool marker;
        std::string appData;
        std::string folder;  // "" for the program's own
    } cases[] = {
        {"portable or per user", false, dir.File("Roaming"), ""},
        {"per machine", true, dir.File("Roaming"), dir.File("Roaming/Vellomar") + "/"},
        {"per machine, trailing separator", true, dir.File("Roaming") + "/",
         dir.File("Roaming/Vellomar") + "/"},
        {"per machine, first start", true, dir.File("Fresh"), dir.File("Fresh/Vellomar") + "/"},
        {"per machine, no roaming folder", true, "", ""},
        {"per machine, a Windows path", true, "C:\\Users\\Ann\\AppData\\Roaming",
         "C:\\Users\\Ann\\AppData\\Roaming\\Vellomar\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramPath = dir.File("Program/vellomar.exe");
        std::filesystem::remove(marker);
        if (c.marker)
            test::WriteFileBytes(marker, "");
        EXPECT_EQ(InstalledPerMachine(), c.marker);
        DataFolder = ChooseDataFolder(c.appData);
        EXPECT_EQ(DataFolder, c.folder);
        const std::string expected =
            c.folder.empty() ? dir.File("Program/closeit.pps") : c.folder + "closeit.pps";
        EXPECT_EQ(DataDirFile("closeit.pps"), expected);
        if (!c.folder.empty() && c.folder.find('/') != std::string::npos) {
            EXPECT_TRUE(std::filesystem::is_directory(c.folder));
        }
        // The program's own files stay where they are.
        EXPECT_EQ(AppDirFile("guide.html"), dir.File("Program/guide.html"));
    }
    ProgramPath.clear();
    EXPECT_FALSE(InstalledPerMachine()) << "no program, no marker";
    DataFolder.clear();
}

}  // namespace
}  // namespace vellomar
