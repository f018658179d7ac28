#include "monitor/program.h"

#include <exception>
#include <string_view>

#include "support/paths.h"

namespace vellomar {

namespace {

constexpr double kRepeatReportAfterSeconds = 60;

std::string StartProgramPath(const std::string& programPath) {
    ProgramPath = programPath;
    return LogFileNameFor(programPath);
}

}  // namespace

void TErrorReport::Report(const std::string& text) {
    if (showing_)
        return;
    TDateTime now = clock_.Now();
    if (shown_ > 0 && text == lastText_ &&
        (now - lastTime_) * kSecondsPerDay < kRepeatReportAfterSeconds)
        return;
    lastText_ = text;
    lastTime_ = now;
    ++shown_;
    // A message box runs a message loop of its own, in which ticks go on.
    showing_ = true;
    struct Done {
        bool& showing;
        ~Done() { showing = false; }
    } done{showing_};
    if (show_)
        show_(text);
}

TProgram::TProgram(TPlatform& platform)
    : Platform(platform),
      Log(StartProgramPath(platform.ProgramPath), false, platform.Clock),
      Registry(platform.Registry),
      BrowserRegistry(platform.Desktop, Processes, platform.Clock),
      Processes(platform.Desktop),
      Errors(platform.Clock, platform.ShowError),
      FormBrantor(BrowserRegistry, platform.TrayIcon, platform.Mutex, platform.Clock),
      FormOptions(platform.ProgramPath),
      FormCloseIt(platform.FormWinDescr, platform.Clock),
      FormAllowIt(platform.FormWinDescr, platform.Clock),
      FormTheyWereBrowsed(platform.FormWinDescr, platform.Clock),
      FormTheyWereClosed(platform.FormWinDescr, platform.Clock),
      Tabs(FormBrantor, platform.Clock),
      TabRelays(FormBrantor, platform.Clock) {
    Log.DateSeparator = platform.DateSeparator;
    Log.TimeSeparator = platform.TimeSeparator;
    AppLog = &Log;
    Log.WriteStartBanner();
    SharedRegistry = &Registry;
    Browsers = &BrowserRegistry;
    ProcessList = &Processes;
    Processes.Refresh();
    if (Log.CannotCreate) {
        unwritableFolder_ = AppDirFile("");
        folderNotice_ = UnwritableFolderNotice(unwritableFolder_);
    }

    FormBrantor.Forms = {&FormOptions, &FormCloseIt, &FormAllowIt, &FormTheyWereBrowsed,
                         &FormTheyWereClosed};
    RunEvent([&] { FormBrantor.FormCreate(platform.VersionReader, platform.ProgramPath); });
    RunEvent([&] { FormOptions.FormCreate(); });
    RunEvent([&] { FormCloseIt.FormCreate(); });
    RunEvent([&] { FormAllowIt.FormCreate(); });
    RunEvent([&] { FormTheyWereBrowsed.FormCreate(); });
    RunEvent([&] { FormTheyWereClosed.FormCreate(); });
    RunEvent([&] { FormAbout.FormCreate(); });
}

TProgram::~TProgram() {
    RunEvent([&] { FormTheyWereClosed.FormDestroy(); });
    RunEvent([&] { FormTheyWereBrowsed.FormDestroy(); });
    RunEvent([&] { FormAllowIt.FormDestroy(); });
    RunEvent([&] { FormCloseIt.FormDestroy(); });
    RunEvent([&] { FormBrantor.FormDestroy(); });
    ProcessList = nullptr;
    Browsers = nullptr;
    SharedRegistry = nullptr;
    AppLog = nullptr;
}

void TProgram::EndSession() {
    RunEvent([&] { FormTheyWereClosed.SaveList(); });
    RunEvent([&] { FormTheyWereBrowsed.SaveList(); });
    RunEvent([&] { FormAllowIt.SaveList(); });
    RunEvent([&] { FormCloseIt.SaveList(); });
    RunEvent([&] { FormBrantor.FormDestroy(); });
}

void TProgram::RunEvent(const std::function<void()>& event) {
    try {
        event();
    } catch (const std::exception& e) {
        if (!unwritableFolder_.empty() &&
            std::string_view(e.what()).find(unwritableFolder_) != std::string_view::npos)
            return;
        Errors.Report(e.what());
    }
}

void TProgram::Tick() {
    // Told from the timer, not during the start, so that no box holds up the first tick:
    // the monitor goes on ticking while the box is open.
    if (!folderNotice_.empty() && !folderNoticeShown_ && !Errors.Showing()) {
        folderNoticeShown_ = true;
        Errors.Report(folderNotice_);
    }
    RunEvent([&] { FormBrantor.Timer1Timer(); });
    RunEvent([&] {
        Tabs.Tick();
        TabRelays.Tick();
    });
}

std::string UnwritableFolderNotice(const std::string& folder) {
    return "Vellomar cannot write in its folder:\n" + folder +
           "\n\nIt goes on closing pop-ups, but it keeps no log there, and changes to its "
           "lists are lost when it ends.\n\nTo keep them, move Vellomar to a folder of your "
           "own, such as %LOCALAPPDATA%\\Programs\\Vellomar (where its installer puts it), "
           "and start it from there.";
}

}  // namespace vellomar
