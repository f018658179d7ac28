// The framing of the extension's messages and the check of who started the relay: all that
// vellomar-host.exe needs, in a file of its own, so that linking the relay takes neither the
// JSON parser nor the monitor with it.
#include <limits>

#include "tabs/tab_protocol.h"

namespace vellomar {

void TFrameReader::Feed(std::string_view bytes) {
    // Drop what was given out before the buffer grows again.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 4096 && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

bool TFrameReader::Next(std::string& message) {
    if (Pending() < 4)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
    const uint32_t length = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    if (length > maxLength_)
        throw TProtocolError("message of " + std::to_string(length) + " bytes refused (at most " +
                             std::to_string(maxLength_) + ")");
    if (Pending() - 4 < length)
        return false;
    message.assign(buffer_, start_ + 4, length);
    start_ += 4 + length;
    return true;
}

std::string FrameMessage(std::string_view text) {
    if (text.size() > std::numeric_limits<uint32_t>::max())
        throw TProtocolError("message too long to send");
    const auto length = static_cast<uint32_t>(text.size());
    std::string out;
    out.reserve(4 + text.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    out.append(text);
    return out;
}

bool CallerAllowed(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return false;
    const std::string origin = "chrome-extension://" + std::string(kExtensionId) + "/";
    if (arguments[0] == origin)
        return true;
    return arguments.size() >= 2 && arguments[1] == kFirefoxAddonId;
}

}  // namespace vellomar
