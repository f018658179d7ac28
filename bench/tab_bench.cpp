// A tab's whole road through the relay's messages, as the program takes them: opened by a
// link the user clicked, committed, titled (judged against Close It and Allow It lists of
// 1,000 entries each, and kept), closed after the learning seconds. And the frame reader and
// the parser on a message with the longest title the extension sends.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_program.h"
#include "tabs/tab_protocol.h"

namespace vellomar {
namespace {

constexpr int kListEntries = 1000;

struct TabProgram : TBenchProgram {
    TabProgram() : TBenchProgram("vellomar-bench-tabs") {
        Start();
        for (int i = 0; i < kListEntries; ++i) {
            std::string n = std::to_string(i);
            program->FormCloseIt.List().AddDescr("", "Closed page " + n,
                                                 "http://ads" + n + ".example/*", "", 0, 0, 0);
            program->FormAllowIt.List().AddDescr("", "Allowed page " + n,
                                                 "http://ok" + n + ".example/", "", 0, 0, 0);
        }
    }
};

void BM_TabThroughRelay(benchmark::State& state) {
    TabProgram p;
    TTabRelays& relays = p.program->TabRelays;
    size_t replies = 0;
    auto send = [&](const std::string&) { ++replies; };
    int tab = 100;
    for (auto _ : state) {
        const std::string id = std::to_string(++tab);
        relays.Receive(1, R"({"type":"click","tab":7,"url":"http://news.example/story"})", send);
        relays.Receive(1,
                       R"({"type":"opened","tab":)" + id +
                           R"(,"opener":7,"url":"http://news.example/story",)"
                           R"("openerUrl":"http://news.example/","popup":false})",
                       send);
        relays.Receive(
            1, R"({"type":"committed","tab":)" + id + R"(,"url":"http://news.example/story"})",
            send);
        relays.Receive(1, R"({"type":"title","tab":)" + id + R"(,"title":"A story worth reading"})",
                       send);
        p.clock.AdvanceSeconds(5);
        relays.Receive(1, R"({"type":"removed","tab":)" + id + "}", send);
    }
    if (replies != 0 || p.program->FormCloseIt.List().Count() != kListEntries)
        state.SkipWithError("the kept tab was closed or learned");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TabThroughRelay);

void BM_FrameAndParseLongTitle(benchmark::State& state) {
    const std::string message =
        R"({"type":"title","tab":12,"title":")" + std::string(kMaxTabText, 'x') + "\"}";
    const std::string framed = FrameMessage(message);
    TFrameReader reader;
    std::string got;
    for (auto _ : state) {
        reader.Feed(framed);
        reader.Next(got);
        benchmark::DoNotOptimize(ParseTabEvent(got));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * framed.size()));
}
BENCHMARK(BM_FrameAndParseLongTitle);

}  // namespace
}  // namespace vellomar
