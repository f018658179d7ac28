#pragma once
// File-name pieces of Windows paths, kept portable.
#include <string>
#include <string_view>

namespace vellomar {

// The name after the last backslash, '/' or ':' ("C:\a\b.exe" -> "b.exe").
std::string ExtractFileName(std::string_view path);
// The folder with its trailing separator ("C:\a\b.exe" -> "C:\a\"); "" for a bare name.
// Only the last backslash or drive colon ends it: a '/' may be part of a command line's
// arguments ("C:\P\v.exe /min" -> "C:\P\").
std::string ExtractFilePath(std::string_view path);
// Replaces the extension (from the last dot of the file name on) or appends one.
std::string ChangeFileExt(std::string_view path, std::string_view extension);

}  // namespace vellomar

namespace vellomar {

// The full path of the running program's file, set by the start-up code (tests point it
// into a temporary folder).
extern std::string ProgramPath;

// A file in the program's own folder: the folder part of ProgramPath, separator included,
// followed by fileName unchanged. ProgramPath is a path of the system the program runs on,
// so a '/' ends its folder too.
std::string AppDirFile(std::string_view fileName);

// The file that the machine-wide package installs beside the program, and nothing else does:
// that copy's folder is read-only for users, so each keeps lists and log in their own profile.
// A file decides it rather than a registry value, so that a portable or per-user copy on the
// same machine keeps its own places.
extern const char* const kPerMachineMarkerName;

// Whether the copy at ProgramPath was installed for every user of the machine: the marker
// stands beside it.
bool InstalledPerMachine();

// The folder of the user's lists and log, separator included, set by the start-up code; ""
// for the program's own folder.
extern std::string DataFolder;

// The data folder for the copy at ProgramPath: "" (its own folder) unless it was installed per
// machine, then "Vellomar" in userAppData (the user's roaming application data, %APPDATA%),
// created when missing. With no userAppData it stays "", and the program tells that it cannot
// write there as for any folder.
std::string ChooseDataFolder(const std::string& userAppData);

// A file in the data folder: DataFolder followed by fileName, or AppDirFile(fileName) when
// DataFolder is "".
std::string DataDirFile(std::string_view fileName);

}  // namespace vellomar
