#pragma once
// Small platform services: the wall clock, the shell, the program's own path, the user's
// date and time separators.
#include <string>

#include "support/date_time.h"
#include "support/shell.h"

namespace vellomar::win32 {

class TWin32Clock : public TClock {
public:
    TDateTime Now() const override;
};

class TWin32Shell : public TShell {
public:
    bool OpenDocument(const std::string& target) override;
};

std::string ModuleFileName();
// The user's roaming application data folder (%APPDATA%); "" when the system names none.
std::string RoamingAppDataFolder();
// The user's date and time separators; '/' and ':' when the locale has none.
char LocaleDateSeparator();
char LocaleTimeSeparator();

}  // namespace vellomar::win32
