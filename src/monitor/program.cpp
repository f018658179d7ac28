#include "monitor/program.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "support/file_system.h"
#include "support/paths.h"
#include "support/text_format.h"

namespace vellomar {

namespace {

constexpr double kRepeatReportAfterSeconds = 60;

// The program's path, then the folder of the lists and the log, which may depend on it.
std::string StartProgramPath(const TPlatform& platform) {
    ProgramPath = platform.ProgramPath;
    DataFolder = ChooseDataFolder(platform.UserAppData);
    return DataDirFile(ExtractFileName(LogFileNameFor(platform.ProgramPath)));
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

bool TNotices::Tell(const std::string& english, const std::string& shown) {
    if (std::find(told_.begin(), told_.end(), shown) != told_.end())
        return false;
    if (told_.size() == kMaxNotices)
        told_.pop_front();
    told_.push_back(shown);
    if (AppLog != nullptr) {
        // One log line: the text's own line breaks become blanks.
        std::string line = "Notice: " + english;
        std::replace_if(
            line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        AppLog->WriteLine(LogLevelAll, line, true);
    }
    tray_.ShowNotice(shown);
    return true;
}

std::string TNotices::Text() const {
    std::string text;
    for (const std::string& notice : told_)
        text += (text.empty() ? "" : "\n\n") + notice;
    return text;
}

TProgram::TProgram(TPlatform& platform)
    : Platform(platform),
      Log(StartProgramPath(platform), false, platform.Clock),
      Registry(platform.Registry),
      BrowserRegistry(platform.Desktop, Processes, platform.Clock),
      Processes(platform.Desktop),
      Errors(platform.Clock, platform.ShowError),
      Notices(platform.TrayIcon),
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
            unwritableFolder_ = DataDirFile("");
            folderNotice_ = UnwritableFolderNotice(unwritableFolder_);
        } else {
            Log.Failure = TText(IDS_ERR_LOG_CREATE, {Log.FileName});
        }
    }

    FormBrantor.Forms = {&FormOptions, &FormCloseIt, &FormAllowIt, &FormTheyWereBrowsed,
                         &FormTheyWereClosed};
    RunInBackground([&] { FormBrantor.FormCreate(platform.VersionReader, platform.ProgramPath); });
    RunInBackground([&] { ReadPolicies(); });
    RunInBackground([&] { FormOptions.FormCreate(); });
    // The lists' notices come next, so they are told in the language chosen.
    if (platform.UseLanguage)
        platform.UseLanguage(FormOptions.Language);
    RunInBackground([&] { FormCloseIt.FormCreate(); });
    RunInBackground([&] { FormAllowIt.FormCreate(); });
    RunInBackground([&] { FormTheyWereBrowsed.FormCreate(); });
    RunInBackground([&] { FormTheyWereClosed.FormCreate(); });
    RunInBackground([&] { FormAbout.FormCreate(); });
    RunInBackground([&] { SetFixedEntries(); });
}

void TProgram::ReadPolicies() {
    TPolicyProblems problems;
    FormOptions.Policies = vellomar::ReadPolicies(Platform.Registry, problems);
    for (const std::string& line : problems)
        Log.WriteLine(LogLevelAll, line, true);
    const TPolicies& p = FormOptions.Policies;
    if (!p.Any())
        return;
    // What is in force, in one line: the support's first question.
    std::string line = "Policies in force:";
    auto number = [&](const char* name, const std::optional<int32_t>& value) {
        if (value)
            line += Format(" %s=%d", {name, *value});
    };
    auto flag = [&](const char* name, const std::optional<bool>& value) {
        if (value)
            line += Format(" %s=%d", {name, *value ? 1 : 0});
    };
    number("SwitchSmart", p.SwitchSmart);
    number("MonitorTimeout", p.MonitorTimeout);
    if (p.Language)
        line += Format(" Language=[%s]", {*p.Language});
    flag("Learning", p.Learning);
    flag("AddressReaderOff", p.AddressReaderOff);
    flag("TabNotices", p.TabNotices);
    line += Format(" CloseIt=%d AllowIt=%d", {static_cast<int32_t>(p.CloseIt.size()),
                                              static_cast<int32_t>(p.AllowIt.size())});
    Log.WriteLine(LogLevelAll, line, true);
}

void TProgram::SetFixedEntries() {
    if (FormCloseIt.FrameWinDescr.List)
        FormCloseIt.FrameWinDescr.SetFixed(FormOptions.Policies.CloseIt);
    if (FormAllowIt.FrameWinDescr.List)
        FormAllowIt.FrameWinDescr.SetFixed(FormOptions.Policies.AllowIt);
}

void TProgram::PoliciesChanged() {
    const std::string language = FormOptions.Language;
    Log.WriteLine(LogLevelAll, "Policies changed", true);
    ReadPolicies();
    SetFixedEntries();
    FormOptions.LoadSettings();
    if (FormOptions.Language != language && Platform.UseLanguage)
        Platform.UseLanguage(FormOptions.Language);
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
                                         {DataDirFile(form->ListFileName)}),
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

bool TProgram::Hidden(const std::exception& e) const {
    // All failures to write in a folder the user was told we cannot write have that one
    // cause; a file that cannot be read there is another matter, and is reported.
    if (unwritableFolder_.empty())
        return false;
    const TText text = ErrorText(e);
    return (text.Id == IDS_ERR_CREATE_FILE || text.Id == IDS_ERR_WRITE_FILE) &&
           !text.Args.empty() &&
           text.Args.front().English().find(unwritableFolder_) != std::string::npos;
}

void TProgram::Run(const std::function<void()>& event, bool background) {
    try {
        event();
    } catch (const std::exception& e) {
        if (Hidden(e))
            return;
        if (background)
            Notices.Tell(e.what(), ShownError(e));
        else
            Errors.Report(ShownError(e));
    }
}

void TProgram::RunEvent(const std::function<void()>& event) {
    Run(event, false);
}

void TProgram::RunInBackground(const std::function<void()>& event) {
    Run(event, true);
}

void TProgram::Tick() {
    // Told from the first tick, after the notices of the start: the one that explains the
    // failures to write comes before them in the log.
    if (folderNotice_.Id != 0 && !folderNoticeShown_) {
        folderNoticeShown_ = true;
        Notices.Tell(folderNotice_);
    }
    RunInBackground([&] { FormBrantor.Timer1Timer(); });
    RunInBackground([&] {
        Tabs.Tick();
        TabRelays.Tick();
    });
    // Once: the program runs on without its log.
    TText failure = Log.TakeFailure();
    if (!failure.Empty())
        Notices.Tell(TText(IDS_NOTICE_NO_LOG, {std::move(failure)}));
}

TText UnwritableFolderNotice(const std::string& folder) {
    return TText{IDS_NOTICE_FOLDER, {folder}};
}

}  // namespace vellomar
