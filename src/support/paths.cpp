#include "support/paths.h"

#include <cstdio>

#include "support/file_system.h"

namespace vellomar {

namespace {

size_t NameStart(std::string_view path) {
    size_t pos = path.find_last_of("\\/:");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

}  // namespace

std::string ExtractFileName(std::string_view path) {
    return std::string(path.substr(NameStart(path)));
}

std::string ExtractFilePath(std::string_view path) {
    size_t pos = path.find_last_of("\\:");
    return std::string(path.substr(0, pos == std::string_view::npos ? 0 : pos + 1));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    size_t start = NameStart(path);
    size_t dot = path.find_last_of('.');
    std::string out(
        path.substr(0, dot != std::string_view::npos && dot >= start ? dot : path.size()));
    out.append(extension);
    return out;
}

}  // namespace vellomar

namespace vellomar {

std::string ProgramPath;

std::string AppDirFile(std::string_view fileName) {
    std::string out(std::string_view(ProgramPath).substr(0, NameStart(ProgramPath)));
    out.append(fileName);
    return out;
}

}  // namespace vellomar

namespace vellomar {

const char* const kPerMachineMarkerName = "vellomar.machine";
std::string DataFolder;

bool InstalledPerMachine() {
    if (ProgramPath.empty())
        return false;
    std::FILE* marker = Files().Open(AppDirFile(kPerMachineMarkerName), "rb");
    if (!marker)
        return false;
    std::fclose(marker);
    return true;
}

std::string ChooseDataFolder(const std::string& userAppData) {
    if (userAppData.empty() || !InstalledPerMachine())
        return "";
    // The separator the given path uses: a path of the system the program runs on.
    const char separator =
        userAppData.find('\\') == std::string::npos && userAppData.find('/') != std::string::npos
            ? '/'
            : '\\';
    std::string folder = userAppData;
    if (folder.back() != separator)
        folder.push_back(separator);
    folder.append("Vellomar");
    // A folder that cannot be made is told when the log or a list cannot be written in it.
    Files().CreateFolder(folder);
    folder.push_back(separator);
    return folder;
}

std::string DataDirFile(std::string_view fileName) {
    if (DataFolder.empty())
        return AppDirFile(fileName);
    std::string out = DataFolder;
    out.append(fileName);
    return out;
}

}  // namespace vellomar
