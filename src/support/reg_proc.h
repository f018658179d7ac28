#pragma once
// The registry helpers the whole program uses, over the one shared registry object.
// Each helper opens its key, acts and closes it again; writers never create a key and
// flush what they wrote at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/registry_store.h"

namespace vellomar {

class TSharedRegistry {
public:
    explicit TSharedRegistry(TRegistryStore& store) : store_(store) {}

    // "" when the key or value is missing or empty; the text up to its first NUL for a string
    // or expandable string (not expanded). Any other type throws std::runtime_error.
    std::string ReadRegString(TRegRoot root, std::string_view key, const std::string& name);
    // As ReadRegString, for a value the program cannot trust to be ours: nullopt instead of
    // the error when the value has another type.
    std::optional<std::string> TryReadRegString(TRegRoot root, std::string_view key,
                                                const std::string& name);
    // 0 when the key or value is missing; a DWORD as stored; a 4-byte binary value as a
    // little-endian signed integer. 0 for any other type, a binary value of another length,
    // or a DWORD shorter than four bytes.
    int32_t ReadRegInteger(TRegRoot root, std::string_view key, const std::string& name);
    // True when the key could be opened for writing.
    bool WriteRegString(TRegRoot root, std::string_view key, const std::string& name,
                        std::string_view value);
    // A binary value stays binary (four little-endian bytes); anything else, a string
    // included, becomes a DWORD. True when the key could be opened for writing.
    bool WriteRegInteger(TRegRoot root, std::string_view key, const std::string& name,
                         int32_t value);
    void DeleteRegValue(TRegRoot root, std::string_view key, const std::string& name);
    // True when the key can be opened for writing, without creating it.
    bool RegKeyWritable(TRegRoot root, std::string_view key);
    // Creates the key when it is missing; true when it stands and can be written.
    bool CreateRegKey(TRegRoot root, std::string_view key);

private:
    TRegistryStore& store_;
};

// Set up by the start-up code before any form exists.
extern TSharedRegistry* SharedRegistry;

std::string ReadRegString(TRegRoot root, std::string_view key, const std::string& name);
std::optional<std::string> TryReadRegString(TRegRoot root, std::string_view key,
                                            const std::string& name);
int32_t ReadRegInteger(TRegRoot root, std::string_view key, const std::string& name);
bool WriteRegString(TRegRoot root, std::string_view key, const std::string& name,
                    std::string_view value);
bool WriteRegInteger(TRegRoot root, std::string_view key, const std::string& name, int32_t value);
void DeleteRegValue(TRegRoot root, std::string_view key, const std::string& name);
bool RegKeyWritable(TRegRoot root, std::string_view key);
bool CreateRegKey(TRegRoot root, std::string_view key);
// "HKEY_LOCAL_MACHINE\" or "HKEY_CURRENT_USER\" and the key without a leading backslash,
// as a message names a key to the user.
std::string RegKeyName(TRegRoot root, std::string_view key);

}  // namespace vellomar
