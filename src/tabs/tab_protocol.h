#pragma once
// The browser extension's messages, in the browser's native-messaging form: each message is a
// 32-bit little-endian length and that many bytes of UTF-8 JSON. Page titles and addresses
// arrive in them and are hostile input: a message is parsed strictly, and its texts are
// valid UTF-8, cut to a bounded length and free of control characters before anything else
// sees them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tabs/tab_monitor.h"

namespace vellomar {

// Longer messages are refused from their length alone; the extension never sends one.
constexpr size_t kMaxMessageLength = 64 * 1024;
// Titles and addresses are cut to this many bytes, on a character's boundary.
constexpr size_t kMaxTabText = 4096;

// The extension's fixed identity: the id a Chromium browser gives it (from the key in its
// manifest) and its add-on id in Firefox.
constexpr std::string_view kExtensionId = "hpeodnjhikonfnnifjefoalijimhbblm";
constexpr std::string_view kFirefoxAddonId = "tabs@vellomar.quarnel";
// The native-messaging host's name, as the browsers' registrations and the extension use it.
constexpr std::string_view kHostName = "com.quarnel.vellomar";

class TProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Collects the bytes that arrive from the browser, in pieces of any size, into messages.
class TFrameReader {
public:
    explicit TFrameReader(size_t maxLength = kMaxMessageLength) : maxLength_(maxLength) {}
    void Feed(std::string_view bytes);
    // The next whole message into message; false while it is incomplete. A length beyond the
    // limit throws TProtocolError as soon as its four bytes are in, before any of its message
    // is kept; the stream cannot be followed after that.
    bool Next(std::string& message);
    // Bytes received and not yet given out.
    size_t Pending() const { return buffer_.size() - start_; }

private:
    size_t maxLength_;
    std::string buffer_;
    size_t start_ = 0;
};

// The four length bytes and the message.
std::string FrameMessage(std::string_view text);

// Whether the browser started us for our own extension. Chromium browsers give the caller's
// origin ("chrome-extension://<id>/") as the first argument; Firefox gives the path of our
// manifest and then the add-on's id.
bool CallerAllowed(const std::vector<std::string>& arguments);

// tkBye: the relay's browser let it go.
enum TTabEventKind { tkHello, tkClick, tkOpens, tkOpened, tkCommitted, tkTitle, tkRemoved, tkBye };

struct TTabEvent {
    TTabEventKind Kind = tkHello;
    TTabId Tab = -1;
    TTabId Opener = -1;
    std::string URL;
    std::string OpenerURL;
    std::string Title;
    bool Popup = false;
    TUserAction Action;           // tkClick; tkOpens: its Origin
    int32_t Count = 0;            // tkOpens: windows asked for since the user's action
    TNavigation Navigation;       // tkCommitted
    TRemoveCause Cause = rcUser;  // tkRemoved
};

// Whether the browser's account of a navigation (webNavigation's transitionType and
// transitionQualifiers) says the user asked for it outside the page.
bool NavigationByUser(std::string_view transition, const std::vector<std::string>& qualifiers);

// One message of the extension. Throws TProtocolError when it is not a JSON object of a
// known type with the fields that type needs, of their types; texts that are not valid UTF-8
// are refused by the parser.
TTabEvent ParseTabEvent(std::string_view json);

// A text as the lists may hold it: control characters (the lists' field separator among
// them), separators and bidi marks become blanks (UnsafeCharLength), and it is cut to max
// bytes without splitting a character. The input is valid UTF-8.
std::string CleanTabText(std::string_view text, size_t max = kMaxTabText);

// The message that carries a verdict to the extension.
std::string CommandJson(const TTabCommand& command);
// The answer to a hello: who answers, so that the extension can say it is connected.
std::string ReadyJson();

// Hands an event to the tab monitor. True when it was a hello that wants ReadyJson.
bool DispatchTabEvent(TTabMonitor& monitor, const TTabEvent& event);

// Whether a message is the extension's hello, read from the parsed message (never from a
// search of its bytes: a page's title may say "hello").
bool IsHello(std::string_view message);

// The names of the two programs; each end of the channel between them accepts only the other
// one's file, in its own folder.
constexpr std::string_view kRelayFileName = "vellomar-host.exe";
constexpr std::string_view kProgramFileName = "vellomar.exe";
// Whether peerPath, the program file of the process at the other end, is fileName in the
// folder of ownPath (names compared without regard to ASCII case, as Windows does).
bool PeerAllowed(std::string_view peerPath, std::string_view ownPath, std::string_view fileName);
// The program hears only the relay beside it.
bool SenderAllowed(std::string_view senderPath, std::string_view programPath);
// The relay talks only to the program beside it.
bool ServerAllowed(std::string_view serverPath, std::string_view relayPath);

// The channel between the relay and the program is a local named pipe, one per user and
// session. Another program may take a name first; the program then serves under the next one,
// and the relay tries them in order, talking only to a server it verified.
constexpr unsigned kTabChannelNames = 4;
// The pipe's name for a session id, the user's SID in its text form ("S-1-5-21-...") and a
// number below kTabChannelNames. Throws TProtocolError for a SID that is not of that form.
std::string TabChannelName(uint32_t session, std::string_view userSid, unsigned index);

// Relays to the running program, one per browser: each has its own tabs (browsers number
// their tabs each on their own), known by the relay's connection, which the program numbers.
constexpr size_t kMaxRelays = 16;
class TTabRelays {
public:
    using TSend = std::function<void(const std::string&)>;
    TTabRelays(TFormBrantor& main, const TClock& clock) : main_(main), clock_(clock) {}
    // One message from relay; its replies, now and from later ticks, go through send, which
    // must stay callable (hold what it needs by value). A message that is not one of ours is
    // refused with TProtocolError and changes nothing. A message that arrives while another
    // message or a tick is being handled (from a reply that waits, say) is handled after it:
    // nothing a relay sends frees tabs still in use.
    void Receive(uint32_t relay, std::string_view message, TSend send);
    // The relay's connection ended: its tabs go, once nothing uses them.
    void Gone(uint32_t relay);
    void Tick();
    size_t Count() const { return relays_.size(); }

private:
    struct TRelay {
        std::unique_ptr<TTabMonitor> Tabs;
        TSend Send;
        uint64_t Order = 0;
    };
    struct TPending {
        uint32_t Relay;
        TTabEvent Event;
        TSend Send;
    };
    void Drain();
    void Handle(TPending& pending);

    TFormBrantor& main_;
    const TClock& clock_;
    std::map<uint32_t, TRelay> relays_;
    uint64_t order_ = 0;
    std::vector<TPending> pending_;
    bool busy_ = false;
};

}  // namespace vellomar
