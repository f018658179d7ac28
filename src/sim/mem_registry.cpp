#include "sim/mem_registry.h"

#include <stdexcept>

#include "support/ascii.h"

namespace vellomar::sim {

class TMemKey : public TRegistryKey {
public:
    TMemKey(TMemRegistry& owner, TMemRegistry::Values& values, bool writable)
        : owner_(owner), values_(values), writable_(writable) {
        ++owner_.openKeys_;
    }
    ~TMemKey() override { --owner_.openKeys_; }

    std::optional<TRegValue> ReadValue(const std::string& name) override {
        auto it = values_.find(TMemRegistry::Lower(name));
        if (it == values_.end())
            return std::nullopt;
        return it->second;
    }
    void WriteValue(const std::string& name, const TRegValue& value) override {
        if (!writable_)
            throw std::runtime_error("key opened for reading only");
        values_[TMemRegistry::Lower(name)] = value;
    }
    void DeleteValue(const std::string& name) override {
        if (!writable_)
            throw std::runtime_error("key opened for reading only");
        values_.erase(TMemRegistry::Lower(name));
    }
    void Flush() override { ++owner_.flushes_; }

private:
    TMemRegistry& owner_;
    TMemRegistry::Values& values_;
    bool writable_;
};

std::string TMemRegistry::Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

std::string TMemRegistry::Normalize(TRegRoot root, std::string_view path) {
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return (root == TRegRoot::LocalMachine ? "hklm\\" : "hkcu\\") + Lower(path);
}

void TMemRegistry::CreateKey(TRegRoot root, std::string_view path) {
    keys_[Normalize(root, path)];
}

void TMemRegistry::SetValue(TRegRoot root, std::string_view path, const std::string& name,
                            TRegValue value) {
    keys_[Normalize(root, path)][Lower(name)] = std::move(value);
}

void TMemRegistry::SetString(TRegRoot root, std::string_view path, const std::string& name,
                             std::string_view text) {
    TRegValue v{TRegType::String, std::vector<uint8_t>(text.begin(), text.end())};
    v.Data.push_back(0);
    SetValue(root, path, name, std::move(v));
}

void TMemRegistry::SetDWord(TRegRoot root, std::string_view path, const std::string& name,
                            uint32_t value) {
    SetValue(root, path, name,
             TRegValue{TRegType::DWord,
                       {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}});
}

std::optional<TRegValue> TMemRegistry::Value(TRegRoot root, std::string_view path,
                                             const std::string& name) const {
    auto key = keys_.find(Normalize(root, path));
    if (key == keys_.end())
        return std::nullopt;
    auto value = key->second.find(Lower(name));
    if (value == key->second.end())
        return std::nullopt;
    return value->second;
}

void TMemRegistry::DenyWrite(TRegRoot root, std::string_view path) {
    readOnly_.insert(Normalize(root, path));
}

std::unique_ptr<TRegistryKey> TMemRegistry::OpenKey(TRegRoot root, std::string_view path,
                                                    TRegAccess access) {
    std::string name = Normalize(root, path);
    auto key = keys_.find(name);
    if (key == keys_.end())
        return nullptr;
    bool writable = access == TRegAccess::Full;
    if (writable && readOnly_.count(name))
        return nullptr;
    return std::make_unique<TMemKey>(*this, key->second, writable);
}

std::unique_ptr<TRegistryKey> TMemRegistry::OpenOrCreateKey(TRegRoot root, std::string_view path) {
    std::string name = Normalize(root, path);
    if (readOnly_.count(name))
        return nullptr;
    return std::make_unique<TMemKey>(*this, keys_[name], true);
}

}  // namespace vellomar::sim
