#pragma once
// An in-memory registry for tests: keys are created only by the test, never by the code
// under test, exactly as on a machine where the installer made them.
#include <map>
#include <set>
#include <string>

#include "support/registry_store.h"

namespace vellomar::sim {

class TMemRegistry : public TRegistryStore {
public:
    // Key paths compare case-insensitively and without a leading backslash, as Windows does.
    void CreateKey(TRegRoot root, std::string_view path);
    void SetValue(TRegRoot root, std::string_view path, const std::string& name, TRegValue value);
    void SetString(TRegRoot root, std::string_view path, const std::string& name,
                   std::string_view text);
    void SetDWord(TRegRoot root, std::string_view path, const std::string& name, uint32_t value);
    // nullopt when the key or value is missing.
    std::optional<TRegValue> Value(TRegRoot root, std::string_view path,
                                   const std::string& name) const;
    // Keys that refuse full access, like HKLM for a user without rights; a denied key that
    // is missing cannot be created either.
    void DenyWrite(TRegRoot root, std::string_view path);

    int FlushCount() const { return flushes_; }
    int OpenKeyCount() const { return openKeys_; }

    std::unique_ptr<TRegistryKey> OpenKey(TRegRoot root, std::string_view path,
                                          TRegAccess access) override;
    std::unique_ptr<TRegistryKey> OpenOrCreateKey(TRegRoot root, std::string_view path) override;

private:
    friend class TMemKey;
    using Values = std::map<std::string, TRegValue>;
    static std::string Normalize(TRegRoot root, std::string_view path);
    static std::string Lower(std::string_view text);
    std::map<std::string, Values> keys_;
    std::set<std::string> readOnly_;
    int flushes_ = 0;
    int openKeys_ = 0;
};

}  // namespace vellomar::sim
