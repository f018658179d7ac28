#include "monitor/program.h"

#include <exception>
#include <string_view>

#include "support/file_system.h"
#include "support/paths.h"
#include "support/text_format.h"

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
        // Only a folder that cannot be written gets the notice: a read-only or locked log
        // alone costs the log, which is reported as any log failure is.
        if (!FolderWritable(Log.FileName)) {
            unwritableFolder_ = AppDirFile("");
            folderNotice_ = UnwritableFolderNotice(unwritableFolder_);
        } else {
            Log.Failure = "Cannot create log file \"" + Log.FileName + "\"";
        }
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
    // Windows ends the process at its time-out: the user's own lists go first, and no box is
    // shown, since none could be answered; the log says what could not be saved.
    for (TFormCloseIt* form :
         {static_cast<TFormCloseIt*>(&FormCloseIt), static_cast<TFormCloseIt*>(&FormAllowIt),
          static_cast<TFormCloseIt*>(&FormTheyWereBrowsed),
          static_cast<TFormCloseIt*>(&FormTheyWereClosed)}) {
        if (!form->FrameWinDescr.List)
            continue;  // its creation failed: there is nothing to save
        try {
            form->SaveList();
            if (form->List().Modified)
                AppLog->WriteLine(LogLevelAll,
                                  Format("Not saved: %s, which could not be read, is kept as it is",
                                         {AppDirFile(form->ListFileName)}),
                                  true);
        } catch (const std::exception& e) {
            AppLog->WriteLine(LogLevelAll, Format("Not saved: %s", {std::string(e.what())}), true);
        }
    }
    try {
        FormBrantor.FormDestroy();
    } catch (const std::exception& e) {
        AppLog->WriteLine(LogLevelAll, e.what(), true);
    }
}

bool TProgram::Hidden(const std::string& text) const {
    // All failures to write in a folder the user was told we cannot write have that one
    // cause; a file that cannot be read there is another matter, and is reported.
    if (unwritableFolder_.empty() || text.find(unwritableFolder_) == std::string::npos)
        return false;
    return text.starts_with("Cannot create file") || text.starts_with("Cannot write file");
}

void TProgram::RunEvent(const std::function<void()>& event) {
    try {
        event();
    } catch (const std::exception& e) {
        if (!Hidden(e.what()))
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
    // Once: the program runs on without its log.
    if (!Errors.Showing()) {
        const std::string failure = Log.TakeFailure();
        if (!failure.empty())
            Errors.Report("Vellomar cannot write its log, and goes on without it:\n" + failure);
    }
}

std::string UnwritableFolderNotice(const std::string& folder) {
    return "Vellomar cannot write in its folder:\n" + folder +
           "\n\nIt goes on closing pop-ups, but it keeps no log there, and changes to its "
           "lists are lost when it ends.\n\nTo keep them, move Vellomar to a folder of your "
           "own, such as %LOCALAPPDATA%\\Programs\\Vellomar (where its installer puts it), "
           "and start it from there.";
}

}  // namespace vellomar
