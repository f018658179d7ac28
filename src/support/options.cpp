#include "support/options.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/ascii.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/reg_proc.h"
#include "support/texts.h"
#include "support/version_stamp.h"

namespace vellomar {

const char* const kRunKeyPath = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string SettingsKeyPath() {
    return "SOFTWARE\\Quarnel\\" + AppVersion.ProductName;
}

TRegRoot ChooseSettingsRoot() {
    const std::string key = SettingsKeyPath();
    // A copy installed for every user keeps each user's settings apart, whoever may write
    // the machine's key.
    if (!InstalledPerMachine() && RegKeyWritable(TRegRoot::LocalMachine, key))
        return TRegRoot::LocalMachine;
    // Not created here when that fails: the reads then give the defaults, and OK says why.
    CreateRegKey(TRegRoot::CurrentUser, key);
    return TRegRoot::CurrentUser;
}

std::string AutoStartEntry() {
    for (TRegRoot root : {TRegRoot::LocalMachine, TRegRoot::CurrentUser}) {
        std::optional<std::string> entry =
            TryReadRegString(root, kRunKeyPath, AppVersion.ProductName);
        if (entry && !entry->empty())
            return *entry;
    }
    return "";
}

bool AutoStartEntryNames(std::string_view entry, std::string_view programPath) {
    std::string_view program = entry;
    if (!program.empty() && program.front() == '"') {
        program.remove_prefix(1);
        program = program.substr(0, program.find('"'));
    }
    // Windows compares file names without regard to case.
    return program.size() == programPath.size() &&
           std::equal(program.begin(), program.end(), programPath.begin(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

bool AddressReaderSwitchedOff(TRegRoot root, const TPolicies& policies) {
    if (policies.AddressReaderOff)
        return *policies.AddressReaderOff;
    return ReadRegInteger(root, SettingsKeyPath(), "AddressReaderOff") != 0;
}

int32_t StrToIntDef(const std::string& text, int32_t fallback) {
    return Int32OrDefault(text, fallback);
}

TFormOptions::TFormOptions(std::string programPath) : programPath_(std::move(programPath)) {}

void TFormOptions::CheckSmart(int which) {
    RBSmart1.Checked = which == 1;
    RBSmart2.Checked = which == 2;
    RBSmart3.Checked = which == 3;
}

void TFormOptions::LoadSettings() {
    const std::string key = SettingsKeyPath();
    const TRegRoot root = SettingsRoot;
    int32_t smart = ReadRegInteger(root, key, "SwitchSmart");
    if (smart == 0) {
        WriteRegInteger(root, key, "SwitchSmart", 1);
        smart = 1;
    }
    CheckSmart(smart == 1 || smart == 2 ? smart : 3);

    // Values below 3 are not loaded, although the arrows offer 1 and 2: the box keeps its text.
    int32_t timeout = ReadRegInteger(root, key, "MonitorTimeout");
    if (timeout >= 3) {
        EditMonitorTimeout.Text = std::to_string(timeout);
        if (timeout >= UpDown1.Min && timeout <= UpDown1.Max)
            UpDown1.Position = timeout;
    }

    // A value of another type, or a tag of none of ours, is no choice: Windows' language then.
    const TLanguage* chosen = LanguageByTag(TryReadRegString(root, key, "Language").value_or(""));
    Language = chosen ? std::string(chosen->Tag) : std::string();

    CheckBoxAutoStart.Checked = false;
    for (TRegRoot runRoot : {TRegRoot::CurrentUser, TRegRoot::LocalMachine}) {
        std::optional<std::string> entry =
            TryReadRegString(runRoot, kRunKeyPath, AppVersion.ProductName);
        if (entry && entry->empty())
            DeleteRegValue(runRoot, kRunKeyPath, AppVersion.ProductName);
        else if (entry && AutoStartEntryNames(*entry, programPath_))
            CheckBoxAutoStart.Checked = true;
    }
    ApplyPolicies();
}

void TFormOptions::ApplyPolicies() {
    if (Policies.SwitchSmart)
        CheckSmart(*Policies.SwitchSmart);
    if (Policies.MonitorTimeout) {
        EditMonitorTimeout.Text = std::to_string(*Policies.MonitorTimeout);
        UpDown1.Position = *Policies.MonitorTimeout;
    }
    if (Policies.Language)
        Language = *Policies.Language;
}

namespace {

// Runs one registry write: empty when it went through, else why not.
TText Attempt(const std::function<bool()>& write) {
    try {
        return write() ? TText() : TText(IDS_OPT_KEY_NOT_WRITABLE, {});
    } catch (const std::exception& e) {
        return ErrorText(e);
    }
}

// A value an administrator fixed is not written: the user's own stays for when the policy goes.
TText StoreSettings(TRegRoot root, const std::string& key, const TPolicies& fixed, int32_t smart,
                    int32_t timeout, const std::string& language) {
    if (root == TRegRoot::CurrentUser && !CreateRegKey(root, key))
        return TText(IDS_OPT_KEY_NOT_CREATED, {});
    TText why = Attempt(
        [&] { return fixed.SwitchSmart || WriteRegInteger(root, key, "SwitchSmart", smart); });
    if (why.Empty())
        why = Attempt([&] {
            return (fixed.MonitorTimeout ||
                    WriteRegInteger(root, key, "MonitorTimeout", timeout)) &&
                   (fixed.Language || WriteRegString(root, key, "Language", language));
        });
    return why;
}

}  // namespace

void TFormOptions::SpdBtnOK1Click() {
    const std::string key = SettingsKeyPath();
    const std::string& name = AppVersion.ProductName;
    const int32_t smart = RBSmart1.Checked ? 1 : RBSmart2.Checked ? 2 : 3;
    const int32_t timeout = StrToIntDef(EditMonitorTimeout.Text, 10);
    std::vector<TText> problems;

    // The settings: where they were read, else the user's own key.
    TText why = StoreSettings(SettingsRoot, key, Policies, smart, timeout, Language);
    if (!why.Empty() && SettingsRoot == TRegRoot::LocalMachine) {
        problems.push_back(TText::Joined({RegKeyName(SettingsRoot, key) + ": ", why}));
        why = StoreSettings(TRegRoot::CurrentUser, key, Policies, smart, timeout, Language);
        if (why.Empty()) {
            SettingsRoot = TRegRoot::CurrentUser;
            problems.clear();
        }
    }
    if (!why.Empty())
        problems.push_back(TText::Joined({RegKeyName(TRegRoot::CurrentUser, key) + ": ", why}));

    auto ours = [&](TRegRoot root) {
        std::optional<std::string> entry = TryReadRegString(root, kRunKeyPath, name);
        return entry && AutoStartEntryNames(*entry, programPath_);
    };
    const std::string userRun = RegKeyName(TRegRoot::CurrentUser, kRunKeyPath);
    if (CheckBoxAutoStart.Checked) {
        // One entry of ours starts the program once: a second would start it twice.
        if (!ours(TRegRoot::CurrentUser) && !ours(TRegRoot::LocalMachine)) {
            // Quoted, so that a folder with blanks cannot be read as a program plus arguments.
            const std::string command = "\"" + programPath_ + "\"";
            why = Attempt([&] {
                return CreateRegKey(TRegRoot::CurrentUser, kRunKeyPath) &&
                       WriteRegString(TRegRoot::CurrentUser, kRunKeyPath, name, command);
            });
            if (why.Empty() && !ours(TRegRoot::CurrentUser))
                why = TText(IDS_OPT_VALUE_NOT_WRITTEN, {});
            if (!why.Empty())
                problems.push_back(TText(IDS_OPT_AUTO_START_PROBLEM, {userRun, why}));
        }
    } else {
        // Only our own entries go: a value of another program or another type is not ours.
        for (TRegRoot root : {TRegRoot::LocalMachine, TRegRoot::CurrentUser}) {
            if (!ours(root))
                continue;
            why = Attempt([&] {
                DeleteRegValue(root, kRunKeyPath, name);
                return true;
            });
            if (ours(root))
                problems.push_back(
                    TText(IDS_OPT_AUTO_START_OFF_PROBLEM,
                          {RegKeyName(root, kRunKeyPath),
                           why.Empty() ? TText(IDS_OPT_KEY_NOT_WRITABLE, {}) : why}));
        }
    }

    if (!problems.empty()) {
        // The reasons come from the system, in its own language; the frame is ours.
        std::vector<TText> lines;
        for (TText& p : problems)
            lines.push_back(TText::Joined({"\n", std::move(p)}));
        throw TTextError(TText(IDS_OPT_NOT_STORED_LIST, {TText::Joined(std::move(lines))}));
    }
    ModalResult = TModalResult::OK;
}

int TFormOptions::LanguageIndex() const {
    const TLanguage* chosen = LanguageByTag(Language);
    return chosen ? static_cast<int>(chosen - Languages().data()) + 1 : 0;
}

void TFormOptions::SelectLanguage(int index) {
    if (LanguageFixed())
        return;
    const auto& languages = Languages();
    Language = index >= 1 && static_cast<size_t>(index) <= languages.size()
                   ? std::string(languages[static_cast<size_t>(index) - 1].Tag)
                   : std::string();
}

void TFormOptions::UpDown1Click(int step) {
    if (SecondsFixed())
        return;
    // The arrows start from the number the box shows, as a buddy control does.
    int32_t current = StrToIntDef(EditMonitorTimeout.Text, UpDown1.Position);
    int64_t next = int64_t{current} + step;
    if (next < UpDown1.Min)
        next = UpDown1.Min;
    if (next > UpDown1.Max)
        next = UpDown1.Max;
    UpDown1.Position = static_cast<int32_t>(next);
    EditMonitorTimeout.Text = std::to_string(UpDown1.Position);
}

int32_t TFormOptions::MonitorTimeoutSeconds() const {
    return StrToIntDef(EditMonitorTimeout.Text, 0);
}

}  // namespace vellomar
