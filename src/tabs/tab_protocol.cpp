/*
 * Turns the JSON text of a message into a checked event, hands the event to a tab monitor and
 * writes the replies. ParseTabEvent either builds a TTabEvent or throws TProtocolError, and
 * DispatchTabEvent picks the monitor's method by the event's kind. TTabRelays keeps a monitor for
 * each relay and works through a queue of events one at a time; messages and ticks share busy_, so
 * a record is not erased while a monitor's call is running. The path checks and the pipe's name
 * serve the two ends of the channel.
 */
#include "tabs/tab_protocol.h"

#include "support/json_reader.h"
#include "support/utf8.h"

#include <limits>
#include <string>

namespace vellomar {

// The length of a character is read from its lead byte (0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4),
// which holds just for valid UTF-8. An unsafe character costs one byte of output, the blank,
// however long it was in the input.
std::string CleanTabText(std::string_view text, size_t max) {
    std::string out;
    out.reserve(std::min(text.size(), max));
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const size_t unsafe = UnsafeCharLength(text, i);
        // The check comes before anything is appended, so a character goes in whole or not at all.
        // With max 4, "abc" and then a two-byte character gives "abc", because 3 + 2 > 4; the loop
        // ends there even if a later, shorter character would fit.
        if (out.size() + (unsafe > 0 ? 1 : length) > max)
            break;
        if (unsafe > 0) {
            out.push_back(' ');
            i += unsafe;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

namespace {

// The reference points into message, so message must outlive its use.
const TJsonValue& Field(const TJsonValue& message, const char* name) {
    const TJsonValue* value = message.Find(name);
    if (!value)
        throw TProtocolError(std::string("message without \"") + name + "\"");
    return *value;
}

// Reads counts as well as tab ids: "count" and "windowTabs" pass through here, which keeps
// negative numbers out of them too.
TTabId TabField(const TJsonValue& message, const char* name) {
    const TJsonValue& value = Field(message, name);
    if (value.Kind != jkInteger)
        throw TProtocolError(std::string("\"") + name + "\" is not a whole number");
    const uint64_t number = value.Magnitude;
    // The sign is kept apart from the magnitude, so -0 passes as 0 and -1 is refused. The range is
    // checked on the unsigned 64-bit value, before the cast could change it.
    if ((value.Negative && number != 0) ||
        number > static_cast<uint64_t>(std::numeric_limits<TTabId>::max()))
        throw TProtocolError(std::string("\"") + name + "\" is out of range");
    return static_cast<TTabId>(number);
}

std::string TextField(const TJsonValue& message, const char* name) {
    const TJsonValue& value = Field(message, name);
    if (value.Kind != jkString)
        throw TProtocolError(std::string("\"") + name + "\" is not a text");
    // Texts are cleaned and cut as they leave the JSON, so the code that uses an event needs no
    // cleaning of its own.
    return CleanTabText(value.Text);
}

bool FlagField(const TJsonValue& message, const char* name) {
    const TJsonValue& value = Field(message, name);
    if (value.Kind != jkBoolean)
        throw TProtocolError(std::string("\"") + name + "\" is not true or false");
    return value.Flag;
}

// An optional field: absent is the given default; present, it must be of its type.
bool OptionalFlag(const TJsonValue& message, const char* name, bool absent) {
    return message.Find(name) ? FlagField(message, name) : absent;
}

// An absent field and an empty one both come out as an empty string; callers cannot tell them
// apart.
std::string OptionalText(const TJsonValue& message, const char* name) {
    return message.Find(name) ? TextField(message, name) : std::string();
}

// Names must match exactly, case included. An unknown one refuses the whole message and does not
// fall back to uaLink.
TUserActionKind ActionKind(const std::string& name) {
    static const std::pair<const char*, TUserActionKind> kinds[] = {
        {"link", uaLink}, {"control", uaControl}, {"submit", uaSubmit},
        {"menu", uaMenu}, {"pointer", uaPointer}, {"key", uaKey}};
    for (const auto& [text, kind] : kinds)
        if (name == text)
            return kind;
    throw TProtocolError("unknown \"control\"");
}

}  // namespace

// One sign is enough: "link" with the qualifier "forward_back" gives true, "link" without
// qualifiers gives false. An empty transition matches none of the names and leaves the decision to
// the qualifiers.
bool NavigationByUser(std::string_view transition, const std::vector<std::string>& qualifiers) {
    static const std::string_view typed[] = {
        "typed",  "auto_bookmark", "keyword",          "generated",
        "reload", "start_page",    "keyword_generated"};
    for (std::string_view t : typed)
        if (transition == t)
            return true;
    for (const std::string& q : qualifiers)
        if (q == "forward_back" || q == "from_address_bar")
            return true;
    return false;
}

// An error in any field it reads throws before the return, so callers do not see a half-filled
// event. Fields that a kind does not use keep their defaults; a hello, for instance, has Tab -1.
TTabEvent ParseTabEvent(std::string_view text) {
    TJsonValue message;
    try {
        message = ParseJson(text);
    } catch (const TJsonError& e) {
        // Parser errors are turned into TProtocolError so that callers have one type to catch;
        // IsHello relies on this.
        throw TProtocolError(std::string("not JSON: ") + e.what());
    }
    if (message.Kind != jkObject)
        throw TProtocolError("message is not a JSON object");
    const TJsonValue& type = Field(message, "type");
    if (type.Kind != jkString)
        throw TProtocolError("\"type\" is not a text");
    const std::string& name = type.Text;
    TTabEvent event;
    if (name == "hello") {
        event.Kind = tkHello;
    } else if (name == "click") {
        event.Kind = tkClick;
        event.Tab = TabField(message, "tab");
        event.URL = TextField(message, "url");
        // DispatchTabEvent passes just the tab and the Action for a click, so the address has to
        // be in the Action as well.
        event.Action.URL = event.URL;
        // A click without "control" counts as a link, while one with an unknown "control" is
        // refused.
        event.Action.Kind = ActionKind(message.Find("control") ? TextField(message, "control")
                                                               : std::string("link"));
        event.Action.Origin = OptionalText(message, "origin");
        event.Action.Follows = OptionalFlag(message, "follows", false);
    } else if (name == "opens") {
        event.Kind = tkOpens;
        event.Tab = TabField(message, "tab");
        event.Action.Origin = OptionalText(message, "origin");
        event.Count = TabField(message, "count");
    } else if (name == "opened") {
        event.Kind = tkOpened;
        event.Tab = TabField(message, "tab");
        event.Opener = TabField(message, "opener");
        event.URL = TextField(message, "url");
        event.OpenerURL = TextField(message, "openerUrl");
        event.Popup = FlagField(message, "popup");
    } else if (name == "committed") {
        event.Kind = tkCommitted;
        event.Tab = TabField(message, "tab");
        event.URL = TextField(message, "url");
        std::vector<std::string> qualifiers;
        if (const TJsonValue* list = message.Find("qualifiers")) {
            // Sixteen entries pass, seventeen refuse the message. The cut to 64 bytes below cannot
            // spoil a match, as the longest qualifier compared, "from_address_bar", has 16.
            if (list->Kind != jkArray || list->Items.size() > 16)
                throw TProtocolError("\"qualifiers\" is not a short list");
            for (const TJsonValue& q : list->Items) {
                if (q.Kind != jkString)
                    throw TProtocolError("\"qualifiers\" holds a non-text");
                qualifiers.push_back(CleanTabText(q.Text, 64));
            }
        }
        event.Navigation.ByUser = NavigationByUser(OptionalText(message, "transition"), qualifiers);
        event.Navigation.Initiator = OptionalText(message, "initiator");
        event.Navigation.Previous = OptionalText(message, "previous");
    } else if (name == "title") {
        event.Kind = tkTitle;
        event.Tab = TabField(message, "tab");
        event.Title = TextField(message, "title");
    } else if (name == "bye") {
        event.Kind = tkBye;
    } else if (name == "removed") {
        event.Kind = tkRemoved;
        event.Tab = TabField(message, "tab");
        // What the browser and the page said about the close; the user's close says neither.
        TRemoval removal;
        removal.WindowClosing = OptionalFlag(message, "windowClosing", false);
        removal.PageClosed = OptionalFlag(message, "pageClosed", false);
        if (message.Find("windowTabs"))
            removal.WindowTabs = TabField(message, "windowTabs");
        // The cause is worked out once the facts of the close are all in removal; an absent
        // "windowTabs" leaves the value TRemoval starts with.
        event.Cause = RemoveCause(removal);
    } else {
        throw TProtocolError("unknown message type");
    }
    return event;
}

namespace {

// A JSON string as the library writes one: quotes, backslashes and control characters escaped,
// the rest as it is, and never a byte that is not UTF-8 (the browser would drop the host).
void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative and
    // pass the test for control characters below.
    for (unsigned char c : ValidUtf8(text)) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

}  // namespace

// The replies are written by hand, with their keys in the order the library sorts them: its
// serializer, number printing included, would take more room in the 32-bit program than
// anything else of the protocol, for these two messages.
std::string CommandJson(const TTabCommand& command) {
    // A close for tab 7 gives {"tab":7,"type":"close"}. The address is the one part that comes
    // from outside, so it alone goes through AppendJsonString.
    std::string out = "{\"tab\":";
    out += std::to_string(command.Tab);
    out += command.Action == taClose ? ",\"type\":\"close\"" : ",\"type\":\"back\"";
    if (command.Action == taGoBack) {
        out += ",\"url\":";
        AppendJsonString(out, command.URL);
    }
    out += '}';
    return out;
}

std::string ReadyJson() {
    return R"({"name":"Vellomar","type":"ready"})";
}

bool DispatchTabEvent(TTabMonitor& monitor, const TTabEvent& event) {
    switch (event.Kind) {
        case tkHello:
            return true;
        case tkClick:
            monitor.UserActed(event.Tab, event.Action);
            break;
        case tkOpens:
            monitor.WindowsAsked(event.Tab, event.Action.Origin, event.Count);
            break;
        case tkOpened:
            monitor.TabOpened(event.Tab, event.Opener, event.URL, event.OpenerURL, event.Popup);
            break;
        case tkCommitted:
            monitor.TabCommitted(event.Tab, event.URL, event.Navigation);
            break;
        case tkTitle:
            monitor.TabTitle(event.Tab, event.Title);
            break;
        case tkRemoved:
            monitor.TabRemoved(event.Tab, event.Cause);
            break;
        // The monitor has nothing to do for a bye; TTabRelays::Handle drops the whole relay before
        // it would get here.
        case tkBye:
            break;
    }
    return false;
}

// A message that does not parse is simply not a hello; the error stops here.
bool IsHello(std::string_view message) {
    try {
        return ParseTabEvent(message).Kind == tkHello;
    } catch (const TProtocolError&) {
        return false;
    }
}

namespace {

// Changes A to Z alone, independent of the locale, so the bytes of longer UTF-8 characters stay as
// they are.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool PeerAllowed(std::string_view peerPath, std::string_view ownPath, std::string_view fileName) {
    const size_t slash = ownPath.find_last_of("\\/");
    // Without a folder in ownPath there is nothing to compare with, and an unknown peer has an
    // empty path; both are refused.
    if (slash == std::string_view::npos || peerPath.empty())
        return false;
    // The separator is kept: from "C:\Apps\vellomar.exe" and "vellomar-host.exe" comes
    // "C:\Apps\vellomar-host.exe". The paths are compared as text, so another spelling of the same
    // folder does not match.
    std::string expected(ownPath.substr(0, slash + 1));
    expected += fileName;
    return LowerAscii(peerPath) == LowerAscii(expected);
}

bool SenderAllowed(std::string_view senderPath, std::string_view programPath) {
    return PeerAllowed(senderPath, programPath, kRelayFileName);
}

bool ServerAllowed(std::string_view serverPath, std::string_view relayPath) {
    return PeerAllowed(serverPath, relayPath, kProgramFileName);
}

std::string TabChannelName(uint32_t session, std::string_view userSid, unsigned index) {
    // A SID is "S-" and numbers with dashes: nothing in it can reach outside the name.
    bool valid = userSid.size() > 2 && userSid.size() <= 200 && userSid.substr(0, 2) == "S-";
    // The start is clamped because substr throws std::out_of_range for a position beyond the end,
    // which a text shorter than two characters would cause.
    for (char c : userSid.substr(std::min<size_t>(2, userSid.size())))
        valid = valid && ((c >= '0' && c <= '9') || c == '-');
    if (!valid)
        throw TProtocolError("not a user's SID: " + std::string(userSid.substr(0, 64)));
    if (index >= kTabChannelNames)
        throw TProtocolError("no tab channel name " + std::to_string(index));
    // Session 1, SID S-1-5-21 and index 0 give \\.\pipe\Vellomar.Tabs.1.S-1-5-21.0. Both ends must
    // build the same text to meet.
    return "\\\\.\\pipe\\Vellomar.Tabs." + std::to_string(session) + "." + std::string(userSid) +
           "." + std::to_string(index);
}

void TTabRelays::Receive(uint32_t relay, std::string_view message, TSend send) {
    // Parsing happens before the entry is added, so a refused message throws with the queue and
    // the relays unchanged.
    pending_.push_back(TPending{relay, ParseTabEvent(message), std::move(send)});
    Drain();
}

// The bye queues behind messages that are already waiting, so those are handled first. When this
// is called from within a monitor's call, the tabs are still there on return.
void TTabRelays::Gone(uint32_t relay) {
    TTabEvent bye;
    bye.Kind = tkBye;
    pending_.push_back(TPending{relay, bye, nullptr});
    Drain();
}

void TTabRelays::Drain() {
    if (busy_)
        return;  // the outer call handles it once the monitor's call in progress returns
    busy_ = true;
    // The destructor clears busy_ even when Handle throws; otherwise later events would pile up in
    // pending_ and Tick would do nothing. Events left after a throw wait for the next Drain.
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{busy_};
    while (!pending_.empty()) {
        // The entry is moved out and erased before it is handled, because a nested Receive or Gone
        // may grow pending_ and invalidate references into it.
        TPending next = std::move(pending_.front());
        pending_.erase(pending_.begin());
        Handle(next);
    }
}

void TTabRelays::Handle(TPending& pending) {
    const uint32_t relay = pending.Relay;
    if (pending.Event.Kind == tkBye) {
        relays_.erase(relay);
        return;
    }
    auto it = relays_.find(relay);
    if (it == relays_.end()) {
        // With kMaxRelays records present, a new relay replaces the one with the lowest Order, the
        // one heard from longest ago. Its tabs go with it.
        if (relays_.size() >= kMaxRelays) {
            auto oldest = relays_.begin();
            for (auto r = relays_.begin(); r != relays_.end(); ++r)
                if (r->second.Order < oldest->second.Order)
                    oldest = r;
            relays_.erase(oldest);
        }
        it =
            relays_.emplace(relay, TRelay{std::make_unique<TTabMonitor>(main_, clock_), nullptr, 0})
                .first;
        // The monitor's commands, from this message or from a later tick, go to the relay.
        TRelay& record = it->second;
        // Capturing the record by reference works because std::map does not move its elements, and
        // the record owns the monitor that holds this function. Send is looked up at each call, so
        // a command uses the latest one.
        record.Tabs->OnCommand = [&record](const TTabCommand& command) {
            if (record.Send)
                record.Send(CommandJson(command));
        };
    }
    TRelay& record = it->second;
    record.Order = ++order_;
    // Set before the dispatch, so that commands the monitor gives while handling this event
    // already go through the new send.
    record.Send = std::move(pending.Send);
    // The dispatch stands first in the condition, so the event reaches the monitor even when there
    // is no send.
    if (DispatchTabEvent(*record.Tabs, pending.Event) && record.Send)
        record.Send(ReadyJson());
}

void TTabRelays::Tick() {
    // A tick that falls into a call in progress is skipped, not queued.
    if (busy_)
        return;
    {
        busy_ = true;
        struct Idle {
            bool& busy;
            ~Idle() { busy = false; }
        } idle{busy_};
        // With busy_ set, messages that arrive during the loop are just queued, so relays_ does
        // not change while it is being walked.
        for (auto& [relay, data] : relays_)
            data.Tabs->Tick();
    }
    // Runs after the block above has cleared busy_; inside it, Drain would return at once and
    // leave the queued messages waiting.
    Drain();
}

}  // namespace vellomar
