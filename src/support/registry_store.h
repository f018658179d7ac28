#pragma once
// The registry as the program needs it: open an existing key, look at a value's type and
// bytes, write, delete, flush. The Windows layer implements it over advapi32 and src/sim
// keeps an in-memory one for tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

enum class TRegRoot { LocalMachine, CurrentUser };
enum class TRegAccess { Read, Full };
// A MultiString holds its lines in UTF-8, each ended by a NUL, as the program reads them.
enum class TRegType { String, ExpandString, DWord, Binary, MultiString, Other };

struct TRegValue {
    TRegType Type = TRegType::Other;
    std::vector<uint8_t> Data;  // the stored bytes, exactly as the registry holds them
};

class TRegistryKey {
public:
    virtual ~TRegistryKey() = default;
    // nullopt when the value does not exist.
    virtual std::optional<TRegValue> ReadValue(const std::string& name) = 0;
    // Writes replace the value whatever its type was; they throw when the store refuses.
    virtual void WriteValue(const std::string& name, const TRegValue& value) = 0;
    // A missing value is no error.
    virtual void DeleteValue(const std::string& name) = 0;
    virtual void Flush() = 0;
};

class TRegistryStore {
public:
    virtual ~TRegistryStore() = default;
    // Opens an existing key; never creates one. nullptr when the key is missing or the access
    // is refused. A leading backslash in path is allowed; every path is taken from the root.
    virtual std::unique_ptr<TRegistryKey> OpenKey(TRegRoot root, std::string_view path,
                                                  TRegAccess access) = 0;
    // Opens a key for full access, creating it and any missing parent first. nullptr when
    // the key cannot be created or opened for writing.
    virtual std::unique_ptr<TRegistryKey> OpenOrCreateKey(TRegRoot root, std::string_view path) = 0;
};

}  // namespace vellomar
