#include "support/options.h"

#include "support/numbers.h"
#include "support/reg_proc.h"
#include "support/version_stamp.h"

namespace vellomar {

const char* const kRunKeyPath = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string SettingsKeyPath() {
    return "SOFTWARE\\Quarnel\\" + AppVersion.ProductName;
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
    const TRegRoot hklm = TRegRoot::LocalMachine;
    int32_t smart = ReadRegInteger(hklm, key, "SwitchSmart");
    if (smart == 0) {
        WriteRegInteger(hklm, key, "SwitchSmart", 1);
        smart = 1;
    }
    CheckSmart(smart == 1 || smart == 2 ? smart : 3);

    // Values below 3 are not loaded, although the arrows offer 1 and 2: the box keeps its text.
    int32_t timeout = ReadRegInteger(hklm, key, "MonitorTimeout");
    if (timeout >= 3) {
        EditMonitorTimeout.Text = std::to_string(timeout);
        if (timeout >= UpDown1.Min && timeout <= UpDown1.Max)
            UpDown1.Position = timeout;
    }

    std::string autoStart = ReadRegString(hklm, kRunKeyPath, AppVersion.ProductName);
    CheckBoxAutoStart.Checked = !autoStart.empty();
    if (autoStart.empty())
        DeleteRegValue(hklm, kRunKeyPath, AppVersion.ProductName);
}

void TFormOptions::SpdBtnOK1Click() {
    const std::string key = SettingsKeyPath();
    const TRegRoot hklm = TRegRoot::LocalMachine;
    WriteRegInteger(hklm, key, "SwitchSmart", RBSmart1.Checked ? 1 : RBSmart2.Checked ? 2 : 3);
    WriteRegInteger(hklm, key, "MonitorTimeout", StrToIntDef(EditMonitorTimeout.Text, 10));
    if (CheckBoxAutoStart.Checked) {
        // Quoted, so that a folder with blanks cannot be read as a program plus arguments.
        WriteRegString(hklm, kRunKeyPath, AppVersion.ProductName, "\"" + programPath_ + "\"");
    } else {
        DeleteRegValue(hklm, kRunKeyPath, AppVersion.ProductName);
    }
    ModalResult = TModalResult::OK;
}

void TFormOptions::UpDown1Click(int step) {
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
