// The program: start the units in their order, then (for now) end.
#include <windows.h>

#include <exception>

#include "monitor/system_info.h"
#include "support/log_file.h"
#include "support/paths.h"
#include "support/reg_proc.h"
#include "support/version_stamp.h"
#include "win32/registry_win32.h"
#include "win32/system_win32.h"
#include "win32/version_win32.h"

namespace vellomar::win32 {
namespace {

std::string StartProgramPath() {
    ProgramPath = ModuleFileName();
    return ProgramPath;
}

// Owns the program's singletons for the length of the run and points the globals at them.
class TApp {
public:
    TApp() : log_(LogFileNameFor(StartProgramPath()), false, clock_), shared_(registry_) {
        log_.DateSeparator = LocaleDateSeparator();
        log_.TimeSeparator = LocaleTimeSeparator();
        AppLog = &log_;
        log_.WriteStartBanner();
        SharedRegistry = &shared_;

        ReadVersionStamp(versionReader_, ProgramPath);
        LogVersionStamp(ProgramPath);
        log_.LevelMask = LogLevelAll;
        LogSystemInfo();
    }
    ~TApp() {
        SharedRegistry = nullptr;
        AppLog = nullptr;
    }
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    int Run() { return 0; }

private:
    TWin32Clock clock_;
    TLogFile log_;
    TWin32Registry registry_;
    TSharedRegistry shared_;
    TWin32VersionReader versionReader_;
};

}  // namespace
}  // namespace vellomar::win32

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        vellomar::win32::TApp app;
        return app.Run();
    } catch (const std::exception& e) {
        MessageBoxA(nullptr, e.what(), "Vellomar", MB_OK | MB_ICONERROR);
        return 1;
    }
}
