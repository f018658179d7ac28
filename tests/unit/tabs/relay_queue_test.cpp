// The bounded queue at each hop of the relay: titles give way to later titles of their tab,
// nothing else is dropped, and a relay that stays over its limit is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabs/relay_queue.h"

namespace vellomar {
namespace {

std::string Title(int tab, const std::string& title) {
    return nlohmann::json{{"type", "title"}, {"tab", tab}, {"title", title}}.dump();
}

std::string Opened(int tab) {
    return nlohmann::json{{"type", "opened"},
                          {"tab", tab},
                          {"opener", 1},
                          {"url", "http://a.example/"},
                          {"openerUrl", "http://b.example/"},
                          {"popup", true}}
        .dump();
}

std::string Removed(int tab) {
    return nlohmann::json{{"type", "removed"}, {"tab", tab}}.dump();
}

std::vector<std::string> Drain(TRelayQueue& queue) {
    std::vector<std::string> out;
    while (!queue.Empty())
        out.push_back(queue.Pop());
    return out;
}

TEST(RelayQueue, AFloodOfTitlesStaysAtTheLimitAndEachTabsLastTitleArrives) {
    TRelayQueue queue(16);
    EXPECT_TRUE(queue.Push(Opened(1)));
    EXPECT_TRUE(queue.Push(Opened(2)));
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(queue.Push(Title(1 + i % 2, "title " + std::to_string(i))));
        EXPECT_LE(queue.Size(), 16u);
    }
    EXPECT_EQ(queue.Size(), 16u);
    EXPECT_EQ(queue.GaveWay(), 1000u + 2 - 16);
    const std::vector<std::string> got = Drain(queue);
    // The openings first, as sent; then titles in their order, the last of each tab among them.
    EXPECT_EQ(got[0], Opened(1));
    EXPECT_EQ(got[1], Opened(2));
    EXPECT_EQ(got[14], Title(1, "title 998"));
    EXPECT_EQ(got[15], Title(2, "title 999"));
    EXPECT_EQ(queue.Bytes(), 0u);
}

TEST(RelayQueue, TheByteLimitCountsToo) {
    TRelayQueue queue(1000, 4096);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(queue.Push(Title(7, std::string(1000, 'a') + std::to_string(i))));
    EXPECT_LE(queue.Bytes(), 4096u);
    const std::vector<std::string> got = Drain(queue);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), Title(7, std::string(1000, 'a') + "99"));
}

TEST(RelayQueue, OnlyATitleWithALaterTitleOfItsTabGivesWay) {
    // Each case: what is queued (4 at most), and whether the queue is still within its limit.
    struct TCase {
        const char* Name;
        std::vector<std::string> Messages;
        bool Within;
    };
    const std::vector<TCase> cases = {
        {"openings", {Opened(1), Opened(2), Opened(3), Opened(4), Opened(5)}, false},
        {"removals", {Removed(1), Removed(2), Removed(3), Removed(4), Removed(5)}, false},
        {"hellos and clicks",
         {R"({"type":"hello"})", R"({"type":"click","tab":3,"url":"http://a.example/"})",
          R"({"type":"hello"})", R"({"type":"hello"})", R"({"type":"hello"})"},
         false},
        {"titles of five tabs",
         {Title(1, "a"), Title(2, "a"), Title(3, "a"), Title(4, "a"), Title(5, "a")},
         false},
        {"not a message of ours", {"{not json", "title", "{}", "[]", R"({"type":"title"})"}, false},
        {"a second title of a tab",
         {Title(1, "a"), Opened(2), Removed(3), Opened(4), Title(1, "b")},
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRelayQueue queue(4);
        bool within = true;
        for (const std::string& m : c.Messages)
            within = queue.Push(m);
        EXPECT_EQ(within, c.Within);
        std::vector<std::string> got = Drain(queue);
        if (c.Within) {
            std::vector<std::string> expected(c.Messages.begin() + 1, c.Messages.end());
            EXPECT_EQ(got, expected);
        } else {
            // Nothing was dropped; the relay is to be let go.
            EXPECT_EQ(got, c.Messages);
        }
    }
}

TEST(RelayQueue, ARemovalAndAnOpeningAmongAFloodArrive) {
    TRelayQueue queue(8);
    std::vector<std::string> arrived;
    for (int i = 0; i < 500; ++i) {
        if (i == 100) {
            EXPECT_TRUE(queue.Push(Opened(9)));
        }
        if (i == 300) {
            EXPECT_TRUE(queue.Push(Removed(4)));
        }
        EXPECT_TRUE(queue.Push(Title(4, std::to_string(i))));
        if (i % 50 == 49)
            arrived.push_back(queue.Pop());  // taken on the way, as the reader of the queue does
    }
    for (std::string& m : Drain(queue))
        arrived.push_back(m);
    const auto opened = std::find(arrived.begin(), arrived.end(), Opened(9));
    const auto removed = std::find(arrived.begin(), arrived.end(), Removed(4));
    EXPECT_NE(opened, arrived.end());
    EXPECT_NE(removed, arrived.end());
    EXPECT_LT(opened, removed);
    EXPECT_EQ(arrived.back(), Title(4, "499"));
}

}  // namespace
}  // namespace vellomar
