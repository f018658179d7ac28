#pragma once
// The options dialog as the program sees it: its controls are the live settings (the monitor
// reads the radio buttons every tick, the quick-close learning reads the seconds box), and the
// registry is read only when the dialog is created or shown. The Windows dialog mirrors these
// fields into its controls and forwards control changes here at once.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/policies.h"
#include "support/registry_store.h"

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
// The Run key that holds auto-start entries, under either root.
extern const char* const kRunKeyPath;

// Where the settings live: the machine's key when it exists and can be written (as for an
// administrator, or a key the installer opened to users), otherwise the same path under the
// user's own root, created when missing, since a standard user cannot write the machine's.
// A copy installed per machine (InstalledPerMachine) always takes the user's root.
TRegRoot ChooseSettingsRoot();
// The auto-start entry's text, the machine's Run key first, then the user's; "" when neither
// holds a non-empty string, since a value of another type under our name is not ours to trust.
std::string AutoStartEntry();
// Whether a Run entry starts the program at programPath (quoted or not, letters in any case).
bool AutoStartEntryNames(std::string_view entry, std::string_view programPath);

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
    // The tag of the language the user chose ("de"), "" for Windows' display language; the
    // registry value "Language" beside the others. A stored value that names none of ours
    // reads as "".
    std::string Language;
    TModalResult ModalResult = TModalResult::None;
    // Where LoadSettings reads and OK writes first; chosen when the form is created.
    TRegRoot SettingsRoot = TRegRoot::LocalMachine;
    // What an administrator fixed. LoadSettings shows these in place of the user's choices,
    // the dialog shows their controls greyed, and OK leaves the user's stored values of them
    // as they are, so that the user's own choices return when the policy goes.
    TPolicies Policies;
    bool HoldKeysFixed() const { return Policies.SwitchSmart.has_value(); }
    bool SecondsFixed() const { return Policies.MonitorTimeout.has_value(); }
    bool LanguageFixed() const { return Policies.Language.has_value(); }
    // Learning from windows and tabs closed quickly: on unless a policy switches it off.
    bool LearningOn() const { return Policies.Learning.value_or(true); }

    void FormCreate() {
        SettingsRoot = ChooseSettingsRoot();
        LoadSettings();
    }
    void FormShow() { LoadSettings(); }
    // Auto Start shows ticked when either Run key holds an entry that starts this program; a
    // value that is not a string, or that names another program, reads as no auto start.
    void LoadSettings();
    // Puts the fixed values in place of the user's in the live controls.
    void ApplyPolicies();
    // Stores the settings in SettingsRoot, or in the user's root when the machine's refuses.
    // Auto Start on writes our entry under the user's own Run key unless one of ours stands
    // already (never under the machine's, which would run for every user a program the owner
    // can replace); off removes our entries from both keys. When something cannot be stored
    // it throws a message that says what and why, and the dialog stays open; the controls
    // stay the live settings all the same.
    void SpdBtnOK1Click();
    void SpdBtnCancelClick() { ModalResult = TModalResult::Cancel; }

    // Checks one radio button and unchecks the other two, as a group box does.
    void CheckSmart(int which);
    // The Language box: 0 is "Windows setting", 1 and on the languages in their order.
    int LanguageIndex() const;
    void SelectLanguage(int index);

    // One step of the spin arrows (+1 up, -1 down), within Min..Max, no wrap-around.
    void UpDown1Click(int step);

    // The seconds box as a number, 0 when it is not one.
    int32_t MonitorTimeoutSeconds() const;

private:
    std::string programPath_;
};

// The registry value "AddressReaderOff" (REG_DWORD, under the settings key of root) is there
// and not 0: the addresses of today's browsers are not read; they are judged by title and shape.
// A policy "AddressReaderOff" stands above the setting.
bool AddressReaderSwitchedOff(TRegRoot root, const TPolicies& policies = {});

// The text as a signed 32-bit decimal (leading blanks allowed), or fallback.
int32_t StrToIntDef(const std::string& text, int32_t fallback);

}  // namespace vellomar
