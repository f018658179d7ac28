// The monitor with today's browsers: no address to read, so they are judged by title and shape,
// and only a new title starts the settle second.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/text_format.h"
#include "world.h"

namespace vellomar {
namespace {

using test::World;

constexpr uint32_t kChromePid = 300;

struct ChromeWorld : World {
    ChromeWorld() {
        desktop.AddProcess(kChromePid, "chrome.exe");
        Start();
        Tick();  // the first tick; windows opened after it are judged
    }
    HWnd OpenChrome(const std::string& caption, TRect rect = {0, 0, 800, 600}) {
        return desktop.AddTopLevel(kChromePid, "Chrome_WidgetWin_1", caption, rect);
    }
    size_t CountLines(const std::string& start) {
        auto lines = EventLines();
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
    }
};

// An address reader that knows one address, to show that the tick asks the seam.
struct TOneAddressReader : TAddressReader {
    std::string address;
    int reads = 0;
    void ReadAddress(HWnd, TBrowserKind, std::string& url) override {
        ++reads;
        url = address;
    }
};

TEST(TodaysBrowsersMonitor, ANarrowPopupIsClosedAndListedWithAnEmptyAddress) {
    ChromeWorld w;
    HWnd popup = w.OpenChrome("Win a prize - Google Chrome", {0, 0, 240, 400});
    HWnd page = w.OpenChrome("News - Google Chrome");
    w.Tick(3);
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{popup});
    EXPECT_EQ(World::Entries(w.program->FormTheyWereClosed.List()), "Win a prize||1;");
    auto lines = w.EventLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Send Alt-F4 To Wnd[" + HexText(popup) + "] Title[Win a prize] URL[]"),
              lines.end());
    (void)page;
}

TEST(TodaysBrowsersMonitor, OnlyANewTitleStartsTheSettleSecond) {
    ChromeWorld w;
    HWnd page = w.OpenChrome("News - Google Chrome");
    HWnd explorer = w.OpenExplorer("Slow - Microsoft Internet Explorer", "");  // no address yet
    w.Tick(20);
    // The page is recorded once and logged once. The old browser's window without an address
    // still restarts its settle second on every tick, so it is never browsed, but its line is
    // written only once, since neither its title nor its address changes.
    EXPECT_EQ(World::Entries(w.program->FormTheyWereBrowsed.List()), "News||0;");
    const std::string pageTail = "BrowserWnd Wnd[" + HexText(page) + "]";
    EXPECT_EQ(w.CountLines("TitleChanged " + pageTail), 1u);
    EXPECT_EQ(w.CountLines("+TheyWereBrowsed " + pageTail), 1u);
    EXPECT_EQ(w.CountLines("TitleChanged BrowserWnd Wnd[" + HexText(explorer) + "]"), 1u);
    EXPECT_EQ(w.CountLines("+TheyWereBrowsed BrowserWnd Wnd[" + HexText(explorer) + "]"), 0u);

    w.desktop.SetText(page, "Sports - Google Chrome");
    w.Tick(12);
    EXPECT_EQ(World::Entries(w.program->FormTheyWereBrowsed.List()), "News||0;Sports||0;");
    EXPECT_EQ(w.CountLines("TitleChanged " + pageTail), 2u);
    EXPECT_TRUE(w.desktop.CloseRequests().empty());
}

TEST(TodaysBrowsersMonitor, ListsLearningHoldKeysAndTheDoubleClickWorkWithTheTitle) {
    ChromeWorld w;
    // A Close It mask closes a matching page.
    w.program->FormCloseIt.FrameWinDescr.AddRecord("Casino*", "*", 0);
    HWnd casino = w.OpenChrome("Casino royal - Google Chrome");
    w.Tick(2);
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{casino});
    w.desktop.RemoveWindow(casino);

    // A page the user closes quickly is learned.
    HWnd quick = w.OpenChrome("Quick - Google Chrome");
    w.Tick(10);
    w.desktop.RemoveWindow(quick);
    w.Tick();
    EXPECT_EQ(World::Entries(w.program->FormCloseIt.List()), "Casino*|*|0;Quick||1;");

    // With the keys down a pop-up is let through and taught to Allow It.
    w.desktop.SetKeyDown(kVkControl, true);
    HWnd coupon = w.OpenChrome("Coupon - Google Chrome", {0, 0, 200, 300});
    w.Tick(3);
    EXPECT_EQ(World::Entries(w.program->FormAllowIt.List()), "Coupon||1;");
    w.desktop.SetKeyDown(kVkControl, false);
    w.Tick(3);
    EXPECT_EQ(w.desktop.CloseRequests().size(), 1u);

    // The double-click closes and lists the foreground browser window by its title.
    w.desktop.SetForeground(coupon);
    w.Tick();
    w.Main().RxTrayIcon1DblClick();
    EXPECT_EQ(w.desktop.CloseRequests().back(), coupon);
    EXPECT_EQ(World::Entries(w.program->FormCloseIt.List()), "Casino*|*|0;Quick||1;Coupon||0;");
}

TEST(TodaysBrowsersMonitor, TheAddressComesFromTheRegistrysAddressReader) {
    ChromeWorld w;
    TOneAddressReader reader;
    reader.address = "http://read.example/";
    w.program->BrowserRegistry.SetAddressReader(reader);
    w.program->FormCloseIt.FrameWinDescr.AddRecord("*", "http://read.example/", 0);
    HWnd page = w.OpenChrome("Read - Google Chrome");
    w.Tick(15);
    EXPECT_EQ(w.desktop.CloseRequests(), std::vector<HWnd>{page});
    EXPECT_EQ(World::Entries(w.program->FormTheyWereClosed.List()), "Read|http://read.example/|1;");
    EXPECT_EQ(reader.reads, 2);  // on the new title and once it had stood a second
}

}  // namespace
}  // namespace vellomar
