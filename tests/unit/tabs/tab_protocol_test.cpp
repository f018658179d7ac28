// The extension's messages: framing, strict parsing of hostile texts, the caller's identity.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabs/tab_protocol.h"
#include "unsafe_chars.h"
#include "monitor/world.h"

namespace vellomar {
namespace {

using namespace std::string_literals;

// One stream is cut into pieces of several sizes, and the reader must give back the same messages
// whatever the cut. The second message is empty, so a frame can be a bare header, and Next still
// reports it as a message, with no text.
TEST(TabProtocol, FramesAreFoundWhateverPiecesTheBytesArriveIn) {
    const std::vector<std::string> messages = {"{\"type\":\"hello\"}", "", std::string(300, 'x'),
                                               "{}"};
    // Each frame is a four-byte header and its text: 20, 4, 304 and 6 bytes, 334 in all.
    std::string stream;
    for (const auto& m : messages)
        stream += FrameMessage(m);
    // Sizes below 4 split a header between two feeds, 4 ends the first feed just after a header, 5
    // and 7 add the first bytes of the text, and the last size gives the whole stream in one feed.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, stream.size()}) {
        SCOPED_TRACE(piece);
        TFrameReader reader;
        std::vector<std::string> got;
        std::string message;
        for (size_t at = 0; at < stream.size(); at += piece) {
            // substr shortens the last piece to what is left: in pieces of 4, the 334 bytes end
            // with a feed of 2.
            reader.Feed(std::string_view(stream).substr(at, piece));
            // One feed can complete several messages, all four when the piece is the whole stream,
            // so Next is called until it returns false.
            while (reader.Next(message))
                got.push_back(message);
        }
        EXPECT_EQ(got, messages);
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

// The s suffix makes std::string literals, which keep the zero bytes inside them; compared as a C
// string, the expected text would end at the first zero. The second length is 300 = 0x2C + 1 *
// 256, low byte first.
TEST(TabProtocol, TheLengthIsFourLittleEndianBytes) {
    EXPECT_EQ(FrameMessage("{}"), "\x02\x00\x00\x00{}"s);
    EXPECT_EQ(FrameMessage(std::string(300, 'a')).substr(0, 4), "\x2C\x01\x00\x00"s);
}

// Only the four bytes of the header are fed, so a refusal can rest on the length alone. The limit
// is 0x10000 = 65536: the header 01 00 01 00 says 65537 and is refused, 00 00 01 00 says 65536 and
// is taken.
TEST(TabProtocol, AnOversizedLengthIsRefusedBeforeItsMessageIsRead) {
    struct Case {
        std::string header;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"\x01\x00\x01\x00"s, true},   // the limit and one byte
        {"\xFF\xFF\xFF\xFF"s, true},   // 4 GiB
        {"\x00\x00\x00\x80"s, true},   // a negative length, read as signed
        {"\x00\x00\x01\x00"s, false},  // exactly the limit: waits for its bytes
    };
    for (const Case& c : cases) {
        TFrameReader reader;
        reader.Feed(c.header);
        std::string message;
        if (c.refused)
            EXPECT_THROW(reader.Next(message), TProtocolError);
        else
            EXPECT_FALSE(reader.Next(message));
        // Next removes nothing in either case: the header still counts as pending after the throw,
        // and also while its text is awaited.
        EXPECT_EQ(reader.Pending(), 4u);
    }
}

TEST(TabProtocol, EachMessageTypeIsReadWithItsFields) {
    // A member the parser does not know, here "extra", is passed over without an error.
    TTabEvent e = ParseTabEvent(
        R"({"type":"opened","tab":12,"opener":7,"url":"http://a/","openerUrl":"http://b/",)"
        R"("popup":true,"extra":[1,2]})");
    EXPECT_EQ(e.Kind, tkOpened);
    EXPECT_EQ(e.Tab, 12);
    EXPECT_EQ(e.Opener, 7);
    EXPECT_EQ(e.URL, "http://a/");
    EXPECT_EQ(e.OpenerURL, "http://b/");
    EXPECT_TRUE(e.Popup);
    EXPECT_EQ(ParseTabEvent(R"({"type":"hello"})").Kind, tkHello);
    e = ParseTabEvent(R"({"type":"click","tab":3,"url":"http://c/"})");
    EXPECT_EQ(e.Kind, tkClick);
    EXPECT_EQ(e.URL, "http://c/");
    // The largest tab id that is taken, 2^31 - 1; BadMessagesAreRefused offers the next number and
    // expects a refusal.
    e = ParseTabEvent(R"({"type":"committed","tab":2147483647,"url":"http://d/"})");
    EXPECT_EQ(e.Kind, tkCommitted);
    EXPECT_EQ(e.Tab, 2147483647);
    EXPECT_EQ(e.Navigation.Initiator, "");
    // Who started it, and what the tab showed before, as the browser told them.
    e = ParseTabEvent(
        R"({"type":"committed","tab":1,"url":"http://d/","initiator":"http://ads.example",)"
        R"("previous":"http://news.example/\u202e"})");
    EXPECT_EQ(e.Navigation.Initiator, "http://ads.example");
    // U+202E, which reverses the direction of text, comes out as one blank: three bytes of UTF-8
    // become one.
    EXPECT_EQ(e.Navigation.Previous, "http://news.example/ ");
    e = ParseTabEvent(R"({"type":"title","tab":4,"title":"Caf\u00e9 \u20ac \ud83d\ude00"})");
    EXPECT_EQ(e.Kind, tkTitle);
    // Escapes come out as UTF-8. The surrogate pair d83d de00 must be joined into the one
    // character U+1F600, four bytes long, and not written as two characters of three bytes.
    EXPECT_EQ(e.Title, "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    // Zero is a valid tab id, so it cannot stand for a missing one; -1 is refused.
    EXPECT_EQ(ParseTabEvent(R"({"type":"removed","tab":0})").Kind, tkRemoved);
}

TEST(TabProtocol, TheFactsOfAnActionANavigationAndACloseAreRead) {
    // Without the optional fields: a link in the top document, nothing known of how.
    TTabEvent e = ParseTabEvent(R"({"type":"click","tab":3,"url":"http://c/"})");
    EXPECT_EQ(e.Action.Kind, uaLink);
    EXPECT_EQ(e.Action.URL, "http://c/");
    EXPECT_EQ(e.Action.Origin, "");
    EXPECT_FALSE(e.Action.Follows);
    // The kind comes from "control" and not from the url, which may be empty; without "control"
    // the action counts as a link, as above.
    e = ParseTabEvent(R"({"type":"click","tab":3,"url":"","control":"control",)"
                      R"("origin":"http://f.example","follows":true})");
    EXPECT_EQ(e.Action.Kind, uaControl);
    EXPECT_EQ(e.Action.Origin, "http://f.example");
    EXPECT_TRUE(e.Action.Follows);
    EXPECT_EQ(ParseTabEvent(R"({"type":"click","tab":3,"url":"u","control":"submit"})").Action.Kind,
              uaSubmit);
    EXPECT_EQ(ParseTabEvent(R"({"type":"click","tab":3,"url":"u","control":"menu"})").Action.Kind,
              uaMenu);
    EXPECT_EQ(ParseTabEvent(R"({"type":"click","tab":3,"url":"","control":"pointer"})").Action.Kind,
              uaPointer);
    EXPECT_EQ(ParseTabEvent(R"({"type":"click","tab":3,"url":"","control":"key"})").Action.Kind,
              uaKey);
    // The windows a page asked for since the user's action, and in which frame.
    e = ParseTabEvent(R"({"type":"opens","tab":3,"count":5,"origin":"http://f.example"})");
    EXPECT_EQ(e.Kind, tkOpens);
    EXPECT_EQ(e.Tab, 3);
    EXPECT_EQ(e.Count, 5);
    EXPECT_EQ(e.Action.Origin, "http://f.example");
    // A missing origin is read as empty, while a missing count makes the message invalid.
    EXPECT_EQ(ParseTabEvent(R"({"type":"opens","tab":3,"count":2})").Action.Origin, "");

    struct Navigation {
        const char* json;
        bool byUser;
    };
    // Either the transition (typed, reload, auto_bookmark) or a qualifier (forward_back,
    // from_address_bar) makes a navigation the user's, so a "link" can still be one. Redirect
    // qualifiers do not, and a message that tells nothing of how it began is not put down to the
    // user.
    const std::vector<Navigation> navigations = {
        {R"({"type":"committed","tab":1,"url":"u"})", false},
        {R"({"type":"committed","tab":1,"url":"u","transition":"link","qualifiers":[]})", false},
        {R"({"type":"committed","tab":1,"url":"u","transition":"link",)"
         R"("qualifiers":["client_redirect","server_redirect"]})",
         false},
        {R"({"type":"committed","tab":1,"url":"u","transition":"typed","qualifiers":[]})", true},
        {R"({"type":"committed","tab":1,"url":"u","transition":"reload"})", true},
        {R"({"type":"committed","tab":1,"url":"u","transition":"auto_bookmark"})", true},
        {R"({"type":"committed","tab":1,"url":"u","transition":"link",)"
         R"("qualifiers":["forward_back"]})",
         true},
        {R"({"type":"committed","tab":1,"url":"u","transition":"link",)"
         R"("qualifiers":["from_address_bar"]})",
         true},
    };
    for (const auto& n : navigations)
        EXPECT_EQ(ParseTabEvent(n.json).Navigation.ByUser, n.byUser) << n.json;

    // A close is the user's unless a flag says otherwise; an absent flag and a false one mean the
    // same.
    EXPECT_EQ(ParseTabEvent(R"({"type":"removed","tab":1})").Cause, rcUser);
    EXPECT_EQ(
        ParseTabEvent(R"({"type":"removed","tab":1,"windowClosing":false,"pageClosed":false})")
            .Cause,
        rcUser);
    EXPECT_EQ(ParseTabEvent(R"({"type":"removed","tab":1,"windowClosing":true})").Cause, rcWindow);
    EXPECT_EQ(ParseTabEvent(R"({"type":"removed","tab":1,"pageClosed":true})").Cause, rcPage);
    // The count of tabs in the closing window, told by newer extensions.
    EXPECT_EQ(
        ParseTabEvent(R"({"type":"removed","tab":1,"windowClosing":true,"windowTabs":1})").Cause,
        rcUser);
    // With two tabs in it, the window's closing took this tab along. With one, as above, closing
    // the window is as good as closing the tab, so it is the user's. When no count is given, the
    // window stays the cause.
    EXPECT_EQ(
        ParseTabEvent(R"({"type":"removed","tab":1,"windowClosing":true,"windowTabs":2})").Cause,
        rcWindow);
    // pageClosed outranks the rest: the same message without it gives rcUser.
    EXPECT_EQ(
        ParseTabEvent(
            R"({"type":"removed","tab":1,"windowClosing":true,"windowTabs":1,"pageClosed":true})")
            .Cause,
        rcPage);

    EXPECT_EQ(CommandJson({taGoBack, 4, "http://a/?q=\"x\""}),
              R"({"tab":4,"type":"back","url":"http://a/?q=\"x\""})");
    // A close carries no address, even when the command holds one.
    EXPECT_EQ(CommandJson({taClose, 4, "ignored"}), R"({"tab":4,"type":"close"})");
}

// The replies are written without the JSON library: byte for byte what it would write, for
// every text an address can hold, so that no address can change the message's structure.
TEST(TabProtocol, RepliesAreWhatTheJsonLibraryWrites) {
    // The last address tries to end its own string and add members: were its quotes not escaped,
    // the reply could be read as a close of tab 1. DEL, the Cyrillic letters, the emoji and U+2028
    // go out unescaped, because dump() by default escapes neither DEL nor what lies outside ASCII.
    std::vector<std::string> urls = {"",
                                     "http://a/?q=\"x\"&b=\\",
                                     "http://a/\x7f",
                                     "http://пример.испытание/дом",
                                     "http://a/\xF0\x9F\x98\x80\xE2\x80\xA8",
                                     R"(http://a/","type":"close","tab":1,"url":")"};
    // JSON wants these 32 control characters escaped. For c = 0 a real zero byte lands in the
    // middle of the address, since a char is appended and not a C string.
    for (int c = 0; c < 0x20; ++c)
        urls.push_back("a"s + static_cast<char>(c) + "b");
    for (const std::string& url : urls) {
        // The ids reach the type's upper end, and -1 checks that a sign is written, though
        // ParseTabEvent takes no such id.
        for (TTabId tab : {0, 7, -1, std::numeric_limits<TTabId>::max()}) {
            SCOPED_TRACE(url);
            // The library keeps an object's members sorted by name, so dump() writes tab, type,
            // url whatever their order here; CommandJson has to write that order itself.
            const nlohmann::json expected = {{"type", "back"}, {"tab", tab}, {"url", url}};
            EXPECT_EQ(CommandJson({taGoBack, tab, url}), expected.dump());
            EXPECT_EQ(CommandJson({taClose, tab, url}),
                      (nlohmann::json{{"type", "close"}, {"tab", tab}}.dump()));
        }
    }
    EXPECT_EQ(ReadyJson(), (nlohmann::json{{"type", "ready"}, {"name", "Vellomar"}}.dump()));
    // Bytes that are not UTF-8 (the library would refuse them) go as U+FFFD, which the
    // browser takes; it would end the host for anything else.
    const auto parsed = nlohmann::json::parse(CommandJson({taGoBack, 1,
                                                           "a\xFF"
                                                           "b"}));
    // The literals are split before the "b" because b is a hex digit: written together, the escape
    // would run on and take it in.
    EXPECT_EQ(parsed["url"],
              "a\xEF\xBF\xBD"
              "b");
}

TEST(TabProtocol, BadMessagesAreRefused) {
    // An optional member may be absent but not of a wrong type: an initiator of 7 or a null
    // previous is refused, not read as empty. Counts and ids must be whole JSON numbers, so 1.5,
    // 1.0, "2" and true do not pass. An opened message needs its openerUrl, a removed one its tab.
    const std::vector<std::string> cases = {
        "",
        "not json",
        R"({"type":"hello")",
        R"({"type":"hello"} trailing)",
        R"(["type","hello"])",
        R"("hello")",
        R"({"kind":"hello"})",
        R"({"type":5})",
        R"({"type":"format-disk"})",
        R"({"type":"removed"})",
        R"({"type":"removed","tab":-1})",
        R"({"type":"removed","tab":2147483648})",
        R"({"type":"removed","tab":1.5})",
        R"({"type":"removed","tab":"7"})",
        R"({"type":"committed","tab":1,"url":7})",
        R"({"type":"committed","tab":1,"url":"u","initiator":7})",
        R"({"type":"committed","tab":1,"url":"u","previous":null})",
        R"({"type":"opened","tab":1,"opener":2,"url":"u","openerUrl":"v","popup":"yes"})",
        R"({"type":"opened","tab":1,"opener":2,"url":"u","popup":false})",
        R"({"type":"click","tab":1,"url":"u","control":"hover"})",
        R"({"type":"click","tab":1,"url":"u","control":1})",
        R"({"type":"click","tab":1,"url":"u","follows":"yes"})",
        R"({"type":"opens","tab":1})",
        R"({"type":"opens","tab":1,"count":-2})",
        R"({"type":"opens","tab":1,"count":"2"})",
        R"({"type":"opens","tab":1,"count":2,"origin":7})",
        R"({"type":"committed","tab":1,"url":"u","qualifiers":"forward_back"})",
        R"({"type":"committed","tab":1,"url":"u","qualifiers":[1]})",
        R"({"type":"removed","tab":1,"windowClosing":1})",
        R"({"type":"removed","tab":1,"windowClosing":true,"windowTabs":"1"})",
        R"({"type":"removed","tab":1,"windowClosing":true,"windowTabs":-1})",
        R"({"type":"removed","tab":1,"windowClosing":true,"windowTabs":1.0})",
        R"({"type":"removed","tab":1,"windowClosing":true,"windowTabs":true})",
        "{\"type\":\"title\",\"tab\":1,\"title\":\"\xC3\x28\"}",      // broken sequence
        "{\"type\":\"title\",\"tab\":1,\"title\":\"\xC0\xAF\"}",      // overlong form
        "{\"type\":\"title\",\"tab\":1,\"title\":\"\xED\xA0\x80\"}",  // a surrogate's bytes
        R"({"type":"title","tab":1,"title":"\ud800"})",               // a lone surrogate
        "{\"type\":\"title\",\"tab\":1,\"title\":\"a\x01b\"}",        // raw control byte
    };
    // The type of the exception matters: an error of the JSON library that got out as itself would
    // fail the test too.
    for (const auto& text : cases)
        EXPECT_THROW(ParseTabEvent(text), TProtocolError) << text;
}

TEST(TabProtocol, TextsAreCleanedAndCutOnACharactersBoundary) {
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    };
    // The limit counts bytes, and a character that does not fit whole is left out. The é takes two
    // bytes, so "ab" with it is cut to "ab" at 3 and kept at 4; two characters of four bytes cut
    // at 7 leave one. Control bytes become blanks one for one, also at the end.
    const std::vector<Case> cases = {
        {"a\x01"
         "b\tc\x7F",
         100, "a b c "},
        {"ab\xC3\xA9", 3, "ab"},
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {"a\xE2\x82\xAC", 3, "a"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},
        {"%s%n", 100, "%s%n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanTabText(c.in, c.max), c.out) << c.in;
    for (const test::TCharCase& c : test::UnsafeCharCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanTabText("a" + c.utf8 + "b"), test::Cleaned(c));
        // A blank takes one byte of the room: the text cut after it keeps it.
        const std::string cut = c.blanked ? "a " : c.utf8.size() == 1 ? "a" + c.utf8 : "a";
        // Cleaning has to come before the cut: a character of three bytes that is blanked still
        // fits into 2 after the "a", while a cut made first would lose it.
        EXPECT_EQ(CleanTabText("a" + c.utf8 + "b", 2), cut);
    }
    // The parser applies it: a field separator escaped in JSON becomes a blank.
    EXPECT_EQ(ParseTabEvent(R"({"type":"title","tab":1,"title":"a\u0001b"})").Title, "a b");
    // A title that is too long is shortened, not refused. Its characters are of one byte, so no
    // boundary is in the way and the cut falls exactly at kMaxTabText.
    EXPECT_EQ(ParseTabEvent(R"({"type":"title","tab":1,"title":")" + std::string(5000, 'x') + "\"}")
                  .Title.size(),
              kMaxTabText);
}

TEST(TabProtocol, OnlyOurExtensionMayCall) {
    const std::string ours = "chrome-extension://" + std::string(kExtensionId) + "/";
    struct Case {
        std::vector<std::string> arguments;
        bool allowed;
    };
    // Chrome passes the caller's origin as the first argument, sometimes with a window handle
    // after it; Firefox passes its manifest's path and then the add-on's id. The origin must match
    // whole, with the closing slash and nothing behind it, and in the first place: the last case
    // has it second and is refused.
    const std::vector<Case> cases = {
        {{ours}, true},
        {{ours, "--parent-window=0"}, true},
        {{"C:\\Vellomar\\firefox.json", std::string(kFirefoxAddonId)}, true},
        {{}, false},
        {{"chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/"}, false},
        {{"chrome-extension://" + std::string(kExtensionId)}, false},
        {{"chrome-extension://" + std::string(kExtensionId) + "/x"}, false},
        {{"C:\\Vellomar\\firefox.json", "evil@example.com"}, false},
        {{"something", ours}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallerAllowed(c.arguments), c.allowed)
            << (c.arguments.empty() ? "" : c.arguments[0]);
}

TEST(TabProtocol, MessagesReachTheMonitorAndVerdictsGoBack) {
    test::World w;
    w.Start();
    std::vector<std::string> sent;
    // The monitor's verdicts leave through OnCommand; CommandJson turns them into the text a
    // browser would get.
    w.program->Tabs.OnCommand = [&](const TTabCommand& c) { sent.push_back(CommandJson(c)); };
    const std::vector<std::string> messages = {
        R"({"type":"hello"})",
        R"({"type":"opened","tab":12,"opener":7,"url":"http://ads/","openerUrl":"http://a/",)"
        R"("popup":false})",
        R"({"type":"committed","tab":12,"url":"http://ads/"})",
        R"({"type":"title","tab":12,"title":"Win"})",
        R"({"type":"removed","tab":12})",
    };
    std::vector<bool> hellos;
    for (const auto& m : messages)
        hellos.push_back(DispatchTabEvent(w.program->Tabs, ParseTabEvent(m)));
    // DispatchTabEvent returns true for the hello alone. The hello gives no command, so the ready
    // reply is not among those sent, and its text is checked apart.
    EXPECT_EQ(hellos, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(sent, std::vector<std::string>{R"({"tab":12,"type":"close"})"});
    EXPECT_EQ(ReadyJson(), R"({"name":"Vellomar","type":"ready"})");
}

}  // namespace
}  // namespace vellomar

namespace vellomar {
namespace {

TEST(TabProtocol, OnlyTheRelayBesideTheProgramMaySendTabMessages) {
    const std::string program = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Vellomar\\vellomar.exe";
    struct Case {
        std::string sender;
        bool allowed;
    };
    // Both the folder and the file name must fit, in either case of letters. The right name in
    // another folder, the program itself, and a name that merely begins with the right one are
    // refused.
    const std::vector<Case> cases = {
        {"C:\\Users\\Ann\\AppData\\Local\\Programs\\Vellomar\\vellomar-host.exe", true},
        {"c:\\users\\ann\\appdata\\local\\programs\\vellomar\\VELLOMAR-HOST.EXE", true},
        {"C:\\Users\\Ann\\Downloads\\vellomar-host.exe", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Programs\\Vellomar\\vellomar.exe", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Programs\\Vellomar\\vellomar-host.exe.evil", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SenderAllowed(c.sender, program), c.allowed) << c.sender;
    // Bare names have no folder to compare, and two missing folders do not count as the same one.
    EXPECT_FALSE(SenderAllowed("vellomar-host.exe", "vellomar.exe"));
}

TEST(TabProtocol, TheRelayTalksOnlyToTheProgramBesideIt) {
    const std::string relay = "C:\\Users\\Ann\\Программы\\Vellomar\\vellomar-host.exe";
    struct Case {
        std::string server;
        bool allowed;
    };
    // The relay's own path is the known side here, and the server's is checked against it. The
    // second case changes only the Latin letters and leaves the Cyrillic folder as it was, so it
    // passes.
    const std::vector<Case> cases = {
        {"C:\\Users\\Ann\\Программы\\Vellomar\\vellomar.exe", true},
        {"C:\\USERS\\ANN\\Программы\\VELLOMAR\\Vellomar.EXE", true},
        // Case is folded in ASCII alone, as the file system does for these names.
        {"C:\\Users\\Ann\\ПРОГРАММЫ\\Vellomar\\vellomar.exe", false},
        {"C:\\Users\\Ann\\Программы\\Vellomar\\vellomar-host.exe", false},
        {"C:\\Users\\Ann\\Downloads\\vellomar.exe", false},
        {"C:\\Users\\Ann\\Программы\\Vellomar\\stranger.exe", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerAllowed(c.server, relay), c.allowed) << c.server;
}

TEST(TabProtocol, AChannelNameBelongsToOneUserInOneSession) {
    // The name joins session, SID and number with dots. A dot inside the SID would blur where one
    // part ends and the next begins, which is why "S-1-5.0" is among the refused ones below.
    const std::string sid = "S-1-5-21-3623811015-3361044348-30300820-1013";
    EXPECT_EQ(TabChannelName(1, sid, 0),
              "\\\\.\\pipe\\Vellomar.Tabs.1.S-1-5-21-3623811015-3361044348-30300820-1013.0");
    // Every session, user and number gives a name of its own.
    const std::vector<std::string> names = {
        TabChannelName(1, sid, 0), TabChannelName(2, sid, 0),
        TabChannelName(1, "S-1-5-21-3623811015-3361044348-30300820-1014", 0),
        TabChannelName(1, sid, kTabChannelNames - 1)};
    // The other three names each differ from the first in one part only, so a part left out of the
    // name would show up as an equal pair.
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_NE(names[i], names[j]);
    // What is not a SID never becomes part of a name.
    for (const std::string& bad :
         std::vector<std::string>{"", "S-", "X-1-5", "S-1-5\\..\\other", "S-1-5 21", "S-1-5.0",
                                  "S-1-5-21-" + std::string(300, '1')})
        EXPECT_THROW(TabChannelName(1, bad, 0), TProtocolError) << bad;
    // Numbers run from 0 to kTabChannelNames - 1; the last one is taken above, and this is the
    // first beyond it.
    EXPECT_THROW(TabChannelName(1, sid, kTabChannelNames), TProtocolError);
}

TEST(TabProtocol, AHelloIsKnownByItsTypeAlone) {
    struct Case {
        std::string json;
        bool hello;
    };
    // The type has to be read from the parsed object: a search of the text for "hello" would also
    // find it in a title. The comparison heeds case, and a text that is not a JSON object gives
    // false and no exception, unlike ParseTabEvent.
    const std::vector<Case> cases = {
        {R"({"type":"hello"})", true},
        {R"( { "type" : "hello" } )", true},
        {R"({"type":"title","tab":3,"title":"hello"})", false},
        {R"({"type":"title","tab":3,"title":"\"hello\""})", false},
        {R"({"type":"committed","tab":3,"url":"http://a/?type=%22hello%22"})", false},
        {R"({"type":"Hello"})", false},
        {R"({"type":"hello")", false},
        {R"(["hello"])", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHello(c.json), c.hello) << c.json;
}

TEST(TabProtocol, NoMessageFreesTabsStillInUse) {
    // A relay's end arrives while the monitor is sending a verdict (a reply that waits can let
    // other messages in): the tabs in use stay until the monitor's call is over, and what came
    // meanwhile is handled after it, in order.
    test::World w;
    w.Start();
    TTabRelays& relays = w.program->TabRelays;
    std::vector<std::string> replies;
    bool nested = false;
    // The lambda hands itself on as send to the nested calls, which one declared with auto could
    // not do: it cannot name itself in its own body.
    std::function<void(const std::string&)> send = [&](const std::string& reply) {
        replies.push_back(reply);
        if (nested)
            return;
        // Set before the nested calls, so that a reply made during them is recorded but does not
        // start another round.
        nested = true;
        // The outer Receive for relay 100 is still running here, and a title, the goodbye and the
        // relay's end arrive for that same relay. Were its tabs freed now, the outer call would go
        // on with objects that are gone.
        relays.Receive(100, R"({"type":"title","tab":6,"title":"Second"})", send);
        relays.Receive(100, R"({"type":"bye"})", send);
        relays.Gone(100);
        EXPECT_EQ(relays.Count(), 1u) << "freed in the middle of a verdict";
    };
    const std::string opened =
        R"({"type":"opened","tab":5,"opener":1,"url":"http://ads/","openerUrl":"http://a/",)"
        R"("popup":true})";
    // A braced list in a range for needs one element type; the s suffixes make the literals
    // std::string, as opened is.
    for (const std::string& message :
         {opened, R"({"type":"committed","tab":5,"url":"http://ads/"})"s,
          R"({"type":"title","tab":5,"title":"Ad"})"s}) {
        relays.Receive(100, message, send);
        // The relay said goodbye during the verdict, so nothing more is sent in its name.
        if (nested)
            break;
    }
    // Without a verdict the nested calls would not have run, and the checks below would prove
    // nothing.
    ASSERT_TRUE(nested);
    // One during the verdict, none now: the goodbye and the end were put off until the outer call
    // was done, not lost.
    EXPECT_EQ(relays.Count(), 0u);
    EXPECT_EQ(replies, std::vector<std::string>{R"({"tab":5,"type":"close"})"});
}

TEST(TabProtocol, EachRelayHasTabsOfItsOwn) {
    test::World w;
    w.Start();
    std::vector<std::string> replies;
    auto send = [&](const std::string& r) { replies.push_back(r); };
    const std::string opened =
        R"({"type":"opened","tab":5,"opener":1,"url":"http://ads/","openerUrl":"http://a/",)"
        R"("popup":false})";
    TTabRelays& relays = w.program->TabRelays;
    // The number tells the relays apart, and the answer goes through the send passed with the
    // message.
    relays.Receive(100, R"({"type":"hello"})", send);
    EXPECT_EQ(replies, std::vector<std::string>{ReadyJson()});
    // Two browsers with a tab 5 each: the title of one does not judge the other.
    relays.Receive(100, opened, send);
    relays.Receive(200, opened, send);
    EXPECT_EQ(relays.Count(), 2u);
    relays.Receive(200, R"({"type":"committed","tab":5,"url":"http://ads/"})", send);
    EXPECT_EQ(replies.back(), R"({"tab":5,"type":"close"})");
    // One entry, although both relays opened the same address in a tab 5: only the tab of relay
    // 200 was closed.
    EXPECT_EQ(w.program->FormTheyWereClosed.List().Count(), 1);
    // A message that is not ours changes nothing and answers nothing.
    replies.clear();
    // The title itself is missing, so parsing fails and the exception reaches the caller of
    // Receive.
    EXPECT_THROW(relays.Receive(100, R"({"type":"title","tab":5})", send), TProtocolError);
    EXPECT_TRUE(replies.empty());
    // The goodbye drops the tabs of relay 100 alone; those of relay 200 are still counted.
    relays.Receive(100, R"({"type":"bye"})", send);
    EXPECT_EQ(relays.Count(), 1u);
}

}  // namespace
}  // namespace vellomar
