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
