#include "support/paths.h"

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
