#pragma once
// File-name pieces of Windows paths, kept portable: both '\\' and '/' separate folders, and
// a drive colon ends the folder part.
#include <string>
#include <string_view>

namespace vellomar {

// The name after the last separator ("C:\a\b.exe" -> "b.exe").
std::string ExtractFileName(std::string_view path);
// The folder with its trailing separator ("C:\a\b.exe" -> "C:\a\"); "" for a bare name.
std::string ExtractFilePath(std::string_view path);
// Replaces the extension (from the last dot of the file name on) or appends one.
std::string ChangeFileExt(std::string_view path, std::string_view extension);

}  // namespace vellomar

namespace vellomar {

// The full path of the running program's file, set by the start-up code (tests point it
// into a temporary folder).
extern std::string ProgramPath;

// A file in the program's own folder: the folder part of ProgramPath, separator included,
// followed by fileName unchanged.
std::string AppDirFile(std::string_view fileName);

}  // namespace vellomar
