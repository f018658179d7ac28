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

}  // namespace vellomar
