#include "win32/version_win32.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "support/text_format.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

std::string QueryString(std::vector<char>& block, const std::string& path) {
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), WideFromUtf8(path).c_str(), reinterpret_cast<void**>(&text),
                        &length) ||
        !text || length == 0)
        return {};
    // The length counts the terminating NUL when there is one; never read past it.
    return Utf8FromWide(text, wcsnlen(text, length));
}

}  // namespace

std::optional<TVersionResource> TWin32VersionReader::Read(const std::string& fileName) {
    DWORD ignored = 0;
    // The program's own path, which may hold letters of any script.
    const std::wstring wideName = WideFromUtf8(fileName);
    DWORD size = GetFileVersionInfoSizeW(wideName.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(wideName.c_str(), 0, size, block.data()))
        return std::nullopt;

    TVersionResource resource;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) &&
        fixed && fixedLength >= sizeof(VS_FIXEDFILEINFO)) {
        resource.Fixed[0] = HIWORD(fixed->dwFileVersionMS);
        resource.Fixed[1] = LOWORD(fixed->dwFileVersionMS);
        resource.Fixed[2] = HIWORD(fixed->dwFileVersionLS);
        resource.Fixed[3] = LOWORD(fixed->dwFileVersionLS);
    }

    WORD* translation = nullptr;
    UINT translationLength = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &translationLength) &&
        translation && translationLength >= 2 * sizeof(WORD)) {
        std::string prefix = Format("\\StringFileInfo\\%4.4x%4.4x\\",
                                    {uint32_t{translation[0]}, uint32_t{translation[1]}});
        resource.FileVersion = QueryString(block, prefix + "FileVersion");
        resource.ProductName = QueryString(block, prefix + "ProductName");
    }
    return resource;
}

}  // namespace vellomar::win32
