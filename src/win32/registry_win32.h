#pragma once
#include "support/registry_store.h"

namespace vellomar::win32 {

// The Windows registry through advapi32, in the program's own view.
class TWin32Registry : public TRegistryStore {
public:
    std::unique_ptr<TRegistryKey> OpenKey(TRegRoot root, std::string_view path,
                                          TRegAccess access) override;
    std::unique_ptr<TRegistryKey> OpenOrCreateKey(TRegRoot root, std::string_view path) override;
};

}  // namespace vellomar::win32
