#include "support/reg_proc.h"

#include <algorithm>
#include <stdexcept>

#include "support/texts.h"

namespace vellomar {

TSharedRegistry* SharedRegistry = nullptr;

namespace {

int32_t LittleEndian32(const std::vector<uint8_t>& data) {
    uint32_t v = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                 static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    return static_cast<int32_t>(v);
}

std::vector<uint8_t> LittleEndianBytes(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

TSharedRegistry& Shared() {
    if (!SharedRegistry)
        throw std::logic_error("the shared registry is not set up");
    return *SharedRegistry;
}

}  // namespace

std::string TSharedRegistry::ReadRegString(TRegRoot root, std::string_view key,
                                           const std::string& name) {
    auto k = store_.OpenKey(root, key, TRegAccess::Read);
    if (!k)
        return {};
    auto value = k->ReadValue(name);
    if (!value || value->Data.empty())
        return {};
    if (value->Type != TRegType::String && value->Type != TRegType::ExpandString)
        throw TTextError(TText(IDS_ERR_REG_TYPE, {name}));
    auto nul = std::find(value->Data.begin(), value->Data.end(), uint8_t{0});
    return std::string(value->Data.begin(), nul);
}

std::optional<std::string> TSharedRegistry::TryReadRegString(TRegRoot root, std::string_view key,
                                                             const std::string& name) {
    auto k = store_.OpenKey(root, key, TRegAccess::Read);
    if (!k)
        return std::string();
    auto value = k->ReadValue(name);
    if (!value || value->Data.empty())
        return std::string();
    if (value->Type != TRegType::String && value->Type != TRegType::ExpandString)
        return std::nullopt;
    auto nul = std::find(value->Data.begin(), value->Data.end(), uint8_t{0});
    return std::string(value->Data.begin(), nul);
}

bool TSharedRegistry::RegKeyWritable(TRegRoot root, std::string_view key) {
    return store_.OpenKey(root, key, TRegAccess::Full) != nullptr;
}

bool TSharedRegistry::CreateRegKey(TRegRoot root, std::string_view key) {
    return store_.OpenOrCreateKey(root, key) != nullptr;
}

int32_t TSharedRegistry::ReadRegInteger(TRegRoot root, std::string_view key,
                                        const std::string& name) {
    auto k = store_.OpenKey(root, key, TRegAccess::Read);
    if (!k)
        return 0;
    auto value = k->ReadValue(name);
    if (!value)
        return 0;
    switch (value->Type) {
        case TRegType::DWord:
            return value->Data.size() >= 4 ? LittleEndian32(value->Data) : 0;
        case TRegType::Binary:
            return value->Data.size() == 4 ? LittleEndian32(value->Data) : 0;
        default:
            return 0;
    }
}

bool TSharedRegistry::WriteRegString(TRegRoot root, std::string_view key, const std::string& name,
                                     std::string_view value) {
    auto k = store_.OpenKey(root, key, TRegAccess::Full);
    if (!k)
        return false;
    TRegValue v{TRegType::String, std::vector<uint8_t>(value.begin(), value.end())};
    v.Data.push_back(0);
    k->WriteValue(name, v);
    k->Flush();
    return true;
}

bool TSharedRegistry::WriteRegInteger(TRegRoot root, std::string_view key, const std::string& name,
                                      int32_t value) {
    auto k = store_.OpenKey(root, key, TRegAccess::Full);
    if (!k)
        return false;
    auto current = k->ReadValue(name);
    // A binary value stays binary; anything else, a number stored as text included, becomes
    // the DWORD it should have been.
    const TRegType type =
        current && current->Type == TRegType::Binary ? TRegType::Binary : TRegType::DWord;
    k->WriteValue(name, TRegValue{type, LittleEndianBytes(value)});
    k->Flush();
    return true;
}

void TSharedRegistry::DeleteRegValue(TRegRoot root, std::string_view key, const std::string& name) {
    auto k = store_.OpenKey(root, key, TRegAccess::Full);
    if (!k)
        return;
    k->DeleteValue(name);
    k->Flush();
}

std::string ReadRegString(TRegRoot root, std::string_view key, const std::string& name) {
    return Shared().ReadRegString(root, key, name);
}
std::optional<std::string> TryReadRegString(TRegRoot root, std::string_view key,
                                            const std::string& name) {
    return Shared().TryReadRegString(root, key, name);
}
int32_t ReadRegInteger(TRegRoot root, std::string_view key, const std::string& name) {
    return Shared().ReadRegInteger(root, key, name);
}
bool WriteRegString(TRegRoot root, std::string_view key, const std::string& name,
                    std::string_view value) {
    return Shared().WriteRegString(root, key, name, value);
}
bool WriteRegInteger(TRegRoot root, std::string_view key, const std::string& name, int32_t value) {
    return Shared().WriteRegInteger(root, key, name, value);
}
void DeleteRegValue(TRegRoot root, std::string_view key, const std::string& name) {
    Shared().DeleteRegValue(root, key, name);
}
bool RegKeyWritable(TRegRoot root, std::string_view key) {
    return Shared().RegKeyWritable(root, key);
}
bool CreateRegKey(TRegRoot root, std::string_view key) {
    return Shared().CreateRegKey(root, key);
}

std::string RegKeyName(TRegRoot root, std::string_view key) {
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    return (root == TRegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") +
           std::string(key);
}

}  // namespace vellomar
