#include "win32/registry_win32.h"

#include <windows.h>

#include <stdexcept>

#include "support/text_format.h"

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
        default:
            return REG_NONE;
    }
}

[[noreturn]] void ThrowRegistryError(const char* what, const std::string& name, LONG code) {
    throw std::runtime_error(
        Format("%s '%s' (error %d)", {what, name, static_cast<int32_t>(code)}));
}

// Owns one open key; closed in the destructor, never copied.
class TWin32Key : public TRegistryKey {
public:
    explicit TWin32Key(HKEY key) : key_(key) {}
    ~TWin32Key() override { RegCloseKey(key_); }
    TWin32Key(const TWin32Key&) = delete;
    TWin32Key& operator=(const TWin32Key&) = delete;

    std::optional<TRegValue> ReadValue(const std::string& name) override {
        // The value may grow between the size query and the read: ask again until it fits.
        for (int attempt = 0; attempt < 8; ++attempt) {
            DWORD type = 0;
            DWORD size = 0;
            LONG rc = RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size);
            if (rc == ERROR_FILE_NOT_FOUND)
                return std::nullopt;
            if (rc != ERROR_SUCCESS)
                ThrowRegistryError("Cannot read registry value", name, rc);
            TRegValue value{TypeFromWin32(type), std::vector<uint8_t>(size)};
            rc = RegQueryValueExA(key_, name.c_str(), nullptr, &type,
                                  value.Data.empty() ? nullptr : value.Data.data(), &size);
            if (rc == ERROR_MORE_DATA)
                continue;
            if (rc == ERROR_FILE_NOT_FOUND)
                return std::nullopt;
            if (rc != ERROR_SUCCESS)
                ThrowRegistryError("Cannot read registry value", name, rc);
            value.Type = TypeFromWin32(type);
            value.Data.resize(size);
            return value;
        }
        ThrowRegistryError("Registry value keeps changing", name, ERROR_MORE_DATA);
    }

    void WriteValue(const std::string& name, const TRegValue& value) override {
        LONG rc = RegSetValueExA(key_, name.c_str(), 0, TypeToWin32(value.Type),
                                 value.Data.empty() ? nullptr : value.Data.data(),
                                 static_cast<DWORD>(value.Data.size()));
        if (rc != ERROR_SUCCESS)
            ThrowRegistryError("Cannot write registry value", name, rc);
    }

    void DeleteValue(const std::string& name) override {
        LONG rc = RegDeleteValueA(key_, name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            ThrowRegistryError("Cannot delete registry value", name, rc);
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

std::string SubKey(std::string_view path) {
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    return std::string(path);
}

}  // namespace

std::unique_ptr<TRegistryKey> TWin32Registry::OpenKey(TRegRoot root, std::string_view path,
                                                      TRegAccess access) {
    std::string subKey = SubKey(path);
    HKEY rootKey = RootKey(root);
    HKEY key = nullptr;
    // Read and write, not KEY_ALL_ACCESS: a key whose owner lets users set values but not
    // change its permissions must still count as writable.
    REGSAM sam = access == TRegAccess::Read ? KEY_READ : KEY_READ | KEY_WRITE;
    if (RegOpenKeyExA(rootKey, subKey.c_str(), 0, sam, &key) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<TWin32Key>(key);
}

std::unique_ptr<TRegistryKey> TWin32Registry::OpenOrCreateKey(TRegRoot root,
                                                              std::string_view path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(RootKey(root), SubKey(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<TWin32Key>(key);
}

}  // namespace vellomar::win32
