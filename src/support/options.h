#pragma once
// The options dialog as the program sees it: its controls are the live settings (the monitor
// reads the radio buttons every tick, the quick-close learning reads the seconds box), and the
// registry is read only when the dialog is created or shown. The Windows dialog mirrors these
// fields into its controls and forwards control changes here at once.
#include <cstdint>
#include <string>

namespace vellomar {

enum class TModalResult { None, OK, Cancel };

struct TRadioButton {
    bool Checked = false;
};
struct TCheckBox {
    bool Checked = false;
};
struct TEdit {
    std::string Text;
};
// Spin arrows bound to an edit: the only way the user changes the number.
struct TUpDown {
    int32_t Min = 1;
    int32_t Max = 20;
    int32_t Position = 3;
};

// "SOFTWARE\Quarnel\" and the product name.
std::string SettingsKeyPath();
// Where the auto-start entry lives, under HKEY_LOCAL_MACHINE.
extern const char* const kRunKeyPath;

class TFormOptions {
public:
    // programPath is written as the auto-start command.
    explicit TFormOptions(std::string programPath);

    TRadioButton RBSmart1;  // "Hold Down Ctrl"
    TRadioButton RBSmart2;  // "Hold Down Shift"
    TRadioButton RBSmart3;  // "Hold Down Ctrl+Shift"
    TEdit EditMonitorTimeout{"3"};
    TUpDown UpDown1;
    TCheckBox CheckBoxAutoStart;
    TModalResult ModalResult = TModalResult::None;

    void FormCreate() { LoadSettings(); }
    void FormShow() { LoadSettings(); }
    // Throws when the auto-start value has a type other than string; the controls loaded
    // before that step keep their new state.
    void LoadSettings();
    void SpdBtnOK1Click();
    void SpdBtnCancelClick() { ModalResult = TModalResult::Cancel; }

    // Checks one radio button and unchecks the other two, as a group box does.
    void CheckSmart(int which);
    // One step of the spin arrows (+1 up, -1 down), within Min..Max, no wrap-around.
    void UpDown1Click(int step);

    // The seconds box as a number, 0 when it is not one.
    int32_t MonitorTimeoutSeconds() const;

private:
    std::string programPath_;
};

// The text as a signed 32-bit decimal (leading blanks allowed), or fallback.
int32_t StrToIntDef(const std::string& text, int32_t fallback);

}  // namespace vellomar
