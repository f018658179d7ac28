#include "win32/registry_win32.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <vector>

#include "support/texts.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

TRegType TypeFromWin32(DWORD type) {
    switch (type) {
        case REG_SZ:
            return TRegType::String;
        case REG_EXPAND_SZ:
            return TRegType::ExpandString;
        case REG_DWORD:
            return TRegType::DWord;
        case REG_BINARY:
            return TRegType::Binary;
        case REG_MULTI_SZ:
            return TRegType::MultiString;
        default:
            return TRegType::Other;
    }
}

DWORD TypeToWin32(TRegType type) {
    switch (type) {
        case TRegType::String:
            return REG_SZ;
        case TRegType::ExpandString:
            return REG_EXPAND_SZ;
        case TRegType::DWord:
            return REG_DWORD;
        case TRegType::Binary:
            return REG_BINARY;
        case TRegType::MultiString:
            return REG_MULTI_SZ;
        default:
            return REG_NONE;
    }
}

bool IsText(TRegType type) {
    return type == TRegType::String || type == TRegType::ExpandString;
}

// A string value as the registry holds it (UTF-16, perhaps without its terminating zero) in
// the program's UTF-8, with one terminating zero, as the portable code reads strings.
std::vector<uint8_t> Utf8Data(const std::vector<uint8_t>& wide) {
    std::u16string text(wide.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(wide[2 * i] | wide[2 * i + 1] << 8);
    text.erase(std::min(text.find(u'\0'), text.size()));
    const std::string utf8 = Utf8FromUtf16(text);
    std::vector<uint8_t> out(utf8.begin(), utf8.end());
    out.push_back(0);
    return out;
}

// The program's UTF-8 string (up to its first zero) as the registry's UTF-16, zero included.
std::vector<uint8_t> WideData(const std::vector<uint8_t>& utf8) {
    auto end = std::find(utf8.begin(), utf8.end(), uint8_t{0});
    const std::u16string text = Utf16FromUtf8(std::string(utf8.begin(), end));
    std::vector<uint8_t> out;
    out.reserve(2 * text.size() + 2);
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// A multi-string as the registry holds it (UTF-16 lines, each ended by a zero, an empty line
// at the end) as UTF-8 lines, each ended by a zero. A last line without its zero keeps it.
std::vector<uint8_t> Utf8Lines(const std::vector<uint8_t>& wide) {
    std::u16string text(wide.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(wide[2 * i] | wide[2 * i + 1] << 8);
    std::vector<uint8_t> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.find(u'\0', start), text.size());
        const std::string line = Utf8FromUtf16(text.substr(start, end - start));
        out.insert(out.end(), line.begin(), line.end());
        out.push_back(0);
        start = end + 1;
    }
    return out;
}

// UTF-8 lines, each ended by a zero, as the registry's UTF-16 multi-string.
std::vector<uint8_t> WideLines(const std::vector<uint8_t>& utf8) {
    std::vector<uint8_t> out;
    size_t start = 0;
    while (start < utf8.size()) {
        auto end =
            std::find(utf8.begin() + static_cast<std::ptrdiff_t>(start), utf8.end(), uint8_t{0});
        const std::u16string line =
            Utf16FromUtf8(std::string(utf8.begin() + static_cast<std::ptrdiff_t>(start), end));
        for (char16_t c : line) {
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
        out.push_back(0);
        out.push_back(0);
        start = static_cast<size_t>(end - utf8.begin()) + 1;
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

[[noreturn]] void ThrowRegistryError(TTextId what, const std::string& name, LONG code) {
    throw TTextError(TText(what, {name, std::to_string(code)}));
}

// Owns one open key; closed in the destructor, never copied.
class TWin32Key : public TRegistryKey {
public:
    explicit TWin32Key(HKEY key) : key_(key) {}
    ~TWin32Key() override { RegCloseKey(key_); }
    TWin32Key(const TWin32Key&) = delete;
    TWin32Key& operator=(const TWin32Key&) = delete;

    std::optional<TRegValue> ReadValue(const std::string& name) override {
        const std::wstring wideName = WideFromUtf8(name);
        // The value may grow between the size query and the read: ask again until it fits.
        for (int attempt = 0; attempt < 8; ++attempt) {
            DWORD type = 0;
            DWORD size = 0;
            LONG rc = RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, &size);
            if (rc == ERROR_FILE_NOT_FOUND)
                return std::nullopt;
            if (rc != ERROR_SUCCESS)
                ThrowRegistryError(IDS_ERR_REG_READ, name, rc);
            TRegValue value{TypeFromWin32(type), std::vector<uint8_t>(size)};
            rc = RegQueryValueExW(key_, wideName.c_str(), nullptr, &type,
                                  value.Data.empty() ? nullptr : value.Data.data(), &size);
            if (rc == ERROR_MORE_DATA)
                continue;
            if (rc == ERROR_FILE_NOT_FOUND)
                return std::nullopt;
            if (rc != ERROR_SUCCESS)
                ThrowRegistryError(IDS_ERR_REG_READ, name, rc);
            value.Type = TypeFromWin32(type);
            value.Data.resize(size);
            if (IsText(value.Type))
                value.Data = Utf8Data(value.Data);
            else if (value.Type == TRegType::MultiString)
                value.Data = Utf8Lines(value.Data);
            return value;
        }
        ThrowRegistryError(IDS_ERR_REG_CHANGING, name, ERROR_MORE_DATA);
    }

    void WriteValue(const std::string& name, const TRegValue& value) override {
        const std::vector<uint8_t> wide = IsText(value.Type) ? WideData(value.Data)
                                          : value.Type == TRegType::MultiString
                                              ? WideLines(value.Data)
                                              : value.Data;
        LONG rc =
            RegSetValueExW(key_, WideFromUtf8(name).c_str(), 0, TypeToWin32(value.Type),
                           wide.empty() ? nullptr : wide.data(), static_cast<DWORD>(wide.size()));
        if (rc != ERROR_SUCCESS)
            ThrowRegistryError(IDS_ERR_REG_WRITE, name, rc);
    }

    void DeleteValue(const std::string& name) override {
        LONG rc = RegDeleteValueW(key_, WideFromUtf8(name).c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            ThrowRegistryError(IDS_ERR_REG_DELETE, name, rc);
    }

    void Flush() override { RegFlushKey(key_); }

private:
    HKEY key_;
};

}  // namespace

namespace {

HKEY RootKey(TRegRoot root) {
    return root == TRegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::wstring SubKey(std::string_view path) {
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    return WideFromUtf8(path);
}

bool IsPolicyKey(const std::wstring& subKey) {
    const std::wstring prefix = L"software\\policies\\";
    if (subKey.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (towlower(subKey[i]) != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<TRegistryKey> TWin32Registry::OpenKey(TRegRoot root, std::string_view path,
                                                      TRegAccess access) {
    std::wstring subKey = SubKey(path);
    HKEY rootKey = RootKey(root);
    HKEY key = nullptr;
    // Read and write, not KEY_ALL_ACCESS: a key whose owner lets users set values but not
    // change its permissions must still count as writable.
    REGSAM sam = access == TRegAccess::Read ? KEY_READ : KEY_READ | KEY_WRITE;
    // Group Policy writes the system's own view: the 32-bit program reads its policies there.
    if (IsPolicyKey(subKey))
        sam |= KEY_WOW64_64KEY;
    if (RegOpenKeyExW(rootKey, subKey.c_str(), 0, sam, &key) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<TWin32Key>(key);
}

std::unique_ptr<TRegistryKey> TWin32Registry::OpenOrCreateKey(TRegRoot root,
                                                              std::string_view path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(RootKey(root), SubKey(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<TWin32Key>(key);
}

}  // namespace vellomar::win32
