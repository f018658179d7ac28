#pragma once
// The desktop shell's "open with the default program", for web addresses.
#include <string>

namespace vellomar {

class TShell {
public:
    virtual ~TShell() = default;
    // Returns at once; true when the shell accepted the request. Nothing is kept of the
    // started program.
    virtual bool OpenDocument(const std::string& target) = 0;
};

}  // namespace vellomar
