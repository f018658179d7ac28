#include "monitor/main_form.h"

#include <cmath>

#include "browser/browser_text.h"
#include "monitor/system_info.h"
#include "support/ascii.h"
#include "support/log_file.h"
#include "support/utf8.h"
#include "support/text_format.h"
#include "support/texts.h"

namespace vellomar {

namespace {

// The timer is off while a tick or an early look runs and on again afterwards, even when an
// error ends it early.
class TTimerOff {
public:
    explicit TTimerOff(TFormBrantor::TTimer& timer) : timer_(timer) { timer_.Enabled = false; }
    ~TTimerOff() { timer_.Enabled = true; }
    TTimerOff(const TTimerOff&) = delete;
    TTimerOff& operator=(const TTimerOff&) = delete;

private:
    TFormBrantor::TTimer& timer_;
};

}  // namespace

TFormBrantor::TFormBrantor(TBrowsers& browsers, TTrayIcon& trayIcon, TMarkerMutex& mutex,
                           const TClock& clock)
    : browsers_(browsers), trayIcon_(trayIcon), mutex_(mutex), clock_(clock) {}

void TFormBrantor::FormCreate(TVersionReader& versionReader, const std::string& programPath) {
    ReadVersionStamp(versionReader, programPath);
    LogVersionStamp(programPath);
    mutex_.Create("VellomarMutex");
    AppLog->LevelMask = LogLevelAll;
    LogSystemInfo();
    trayIcon_.SetHint(VersionText());
    browsers_.OnBrowserClosed = [this](int32_t index) { BrowserClosed(index); };
    HoldKeyDown = false;
    LearnedIconTicks = 0;
}

void TFormBrantor::FormDestroy() {
    trayIcon_.SetActive(false);
    mutex_.Close();
}

void TFormBrantor::Exit1Click() {
    trayIcon_.SetActive(false);
    ExitRequested = true;
}

void TFormBrantor::FormShow() {
    trayIcon_.SetActive(false);
}

void TFormBrantor::FormHide() {
    trayIcon_.SetActive(true);
}

int32_t TFormBrantor::WMQueryEndSession() {
    ExitRequested = true;
    return 1;
}

void TFormBrantor::SetPicture(int index) {
    trayIcon_.SetPicture(index);
}

void TFormBrantor::LogWindow(int32_t level, const char* pattern, const TBrowserData& data) {
    LogLeftOut(data.Wnd, windowLines_.Take(data.Wnd));
    line_.clear();
    FormatTo(line_, pattern, {data.Wnd, data.Title, data.URL});
    AppLog->WriteLine(level, line_, true);
}

bool TFormBrantor::MayLogAgain(HWnd wnd) {
    int64_t leftOut = 0;
    if (!windowLines_.Admit(wnd, NowMs(), leftOut))
        return false;
    LogLeftOut(wnd, leftOut);
    return true;
}

void TFormBrantor::LogLeftOut(HWnd wnd, int64_t count) {
    if (count <= 0)
        return;
    line_.clear();
    FormatTo(line_, "LeftOut BrowserWnd Wnd[%x] Lines[%d]", {wnd, count});
    AppLog->WriteLine(LogLevelEvent, line_, true);
}

namespace {

constexpr const char* kNotListed = "Not listed, its texts would match other pages: ";

}  // namespace

bool TFormBrantor::MayList(const std::string& title, const std::string& url, HWnd wnd) {
    if (!ActsAsWildcard(title) && !ActsAsWildcard(url))
        return true;
    line_.clear();
    FormatTo(line_, (std::string(kNotListed) + "Wnd[%x] Title[%s] URL[%s]"), {wnd, title, url});
    AppLog->WriteLine(LogLevelEvent, line_, true);
    return false;
}

bool TFormBrantor::MayListTab(const std::string& title, const std::string& url, int32_t tab) {
    if (!ActsAsWildcard(title) && !ActsAsWildcard(url))
        return true;
    if (AppLog != nullptr) {
        line_.clear();
        FormatTo(line_, (std::string(kNotListed) + "Tab[%d] Title[%s] URL[%s]"), {tab, title, url});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
    return false;
}

void TFormBrantor::ReadHoldKeys() {
    TDesktop& desktop = browsers_.Desktop();
    bool ctrl = desktop.AsyncKeyState(kVkControl) < 0;
    bool shift = desktop.AsyncKeyState(kVkShift) < 0;
    const TFormOptions& options = *Forms.FormOptions;
    HoldKeyDown = (options.RBSmart1.Checked && ctrl) || (options.RBSmart2.Checked && shift) ||
                  (options.RBSmart3.Checked && ctrl && shift);
}

void TFormBrantor::Timer1Timer() {
    if (!Timer1.Enabled)
        return;
    TTimerOff timerOff(Timer1);

    ReadHoldKeys();
    const int32_t shownHold = RxTrayIconTag & 1;
    if (HoldKeyDown != (shownHold != 0)) {
        RxTrayIconTag ^= 1;
        SetPicture(2 * (LearnedIconTicks > 0 ? 1 : 0) + (RxTrayIconTag & 1));
    }
    if (LearnedIconTicks > 0) {
        --LearnedIconTicks;
        if (LearnedIconTicks == 0)
            SetPicture(RxTrayIconTag & 1);
    }
    if (Timer1.Tag == 0)
        trayIcon_.SetActive(true);

    browsers_.ScanBrowserWindows(Timer1.Tag);
    const int32_t count = browsers_.Count();
    for (int32_t i = 0; i < count; ++i)
        ProcessWindow(browsers_.Items(i));
    TellLearned();

    Caption.clear();
    FormatTo(Caption, "===%d", {browsers_.Count()});

    ++Timer1.Tag;
    if (Timer1.Tag % kSavePeriodTicks == 0) {
        Forms.FormCloseIt->SaveList();
        Forms.FormAllowIt->SaveList();
        Forms.FormTheyWereBrowsed->SaveList();
        Forms.FormTheyWereClosed->SaveList();
    }
}

int64_t TFormBrantor::NowMs() const {
    return static_cast<int64_t>(std::llround(clock_.Now() * kSecondsPerDay * 1000.0));
}

int32_t TFormBrantor::EarlyLook() {
    const int64_t now = NowMs();
    const std::vector<HWnd>& due = EarlyLooks.BeginLook(now);
    if (Timer1.Tag == 0) {
        EarlyLooks.Clear();
        return -1;
    }
    if (Timer1.Enabled && !due.empty()) {
        TTimerOff timerOff(Timer1);
        ReadHoldKeys();
        for (HWnd wnd : due)
            EarlyLooks.Looked(wnd, LookAtAnnounced(wnd));
    }
    return EarlyLooks.EndLook(now);
}

TLookAgain TFormBrantor::LookAtAnnounced(HWnd wnd) {
    bool mayBecome = false;
    const int32_t index = browsers_.AddAnnouncedWindow(wnd, Timer1.Tag, mayBecome);
    if (index < 0)
        return mayBecome ? TLookAgain::Becoming : TLookAgain::No;
    TBrowserData& data = browsers_.Items(index);
    ProcessWindow(data);
    if (data.CloseSent)
        return TLookAgain::No;
    if (IsTodaysBrowser(data.Kind) && !data.AddressSettled && AddressCanChangeVerdict(data))
        return TLookAgain::ForAddress;
    return TLookAgain::Scheduled;
}

void TFormBrantor::FindEditIfUnknown(TBrowserData& data) {
    if (data.EditWnd == 0)
        data.EditWnd =
            FindEditWnd(browsers_.Desktop(), data.Wnd, data.Kind, EditSearchDepth(data.Kind));
}

void TFormBrantor::ReadAddress(TBrowserData& data) {
    ReadURLInto(browsers_.Desktop(), data.EditWnd, data.URL, scratch_);
}

void TFormBrantor::ReadAddressOf(HWnd wnd, TBrowserKind kind, HWnd editWnd, std::string& out) {
    if (!IsTodaysBrowser(kind)) {
        ReadURLInto(browsers_.Desktop(), editWnd, out, scratch_);
        return;
    }
    const int32_t index = browsers_.IndexOfWnd(wnd);
    out = index >= 0 ? browsers_.Items(index).URL : std::string();
}

void TFormBrantor::AskAddress(TBrowserData& data) {
    if (data.AddressAsked) {
        data.ReadAgain = true;
        return;
    }
    data.AddressAsked = true;
    data.AddressAskedAt = clock_.Now();
    browsers_.AddressReader().RequestRead(data.Wnd, data.Kind);
}

void TFormBrantor::TakeAddress(TBrowserData& data) {
    TAddressReader& reader = browsers_.AddressReader();
    while (data.AddressAsked && reader.TakeResult(data.Wnd, addressRead_)) {
        data.AddressAsked = false;
        SettleAddress(data);
        data.FieldFound = addressRead_.FieldFound;
        if (addressRead_.FieldFound)
            data.AddressBarHidden = addressRead_.ReadOnly;
        // While the field has the focus its value is what the user is typing; a read that
        // failed says nothing new. The last address read stands in both cases.
        if (addressRead_.FieldFound && addressRead_.ValueRead && !addressRead_.Focused) {
            data.URL = addressRead_.Value;
            BlankUnsafeChars(data.URL);  // as the lists store it, so that it matches its record
        }
        LogAddressRead(data);
        if (data.ReadAgain) {
            data.ReadAgain = false;
            AskAddress(data);
        }
    }
    if (data.AddressAsked && !data.AddressSettled &&
        clock_.Now() - data.AddressAskedAt >= kFirstAddressWaitMs / 1000.0 / kSecondsPerDay)
        SettleAddress(data);
}

// The window can be judged from now on. Its settle second starts again, so that the verdict
// comes first, as for a window judged when first seen: a pop-up closed now is not recorded as
// a page browsed in the second it takes to go.
void TFormBrantor::SettleAddress(TBrowserData& data) {
    if (data.AddressSettled)
        return;
    data.AddressSettled = true;
    if (data.TitleTime != 0)
        data.TitleTime = clock_.Now();
}

// What the reader found, without what the user may be typing: the record's address.
void TFormBrantor::LogAddressRead(const TBrowserData& data) {
    if (!MayLogAgain(data.Wnd))
        return;
    const TAddressReadResult& read = addressRead_;
    const char* field = !read.FieldFound ? "none"
                        : read.Focused   ? "focused"
                        : read.ReadOnly  ? "read-only"
                                         : "editable";
    line_.clear();
    FormatTo(line_, "AddressRead BrowserWnd Wnd[%x] Field[%s] URL[%s] Find[%d us] Read[%d us]",
             {data.Wnd, field, data.URL, read.FindMicroseconds, read.ReadMicroseconds});
    AppLog->WriteLine(LogLevelTrace, line_, true);
}

void TFormBrantor::LogTitleChanged(TBrowserData& data) {
    if (data.TitleLogged && data.LoggedTitle == data.Title && data.LoggedURL == data.URL)
        return;
    data.TitleLogged = true;
    data.LoggedTitle = data.Title;
    data.LoggedURL = data.URL;
    if (!MayLogAgain(data.Wnd))
        return;
    line_.clear();
    FormatTo(line_, "TitleChanged BrowserWnd Wnd[%x] Title[%s] URL[%s]",
             {data.Wnd, data.Title, data.URL});
    AppLog->WriteLine(LogLevelEvent, line_, true);
}

void TFormBrantor::ProcessWindow(TBrowserData& data) {
    TDesktop& desktop = browsers_.Desktop();
    const bool todays = IsTodaysBrowser(data.Kind);
    if (todays)
        TakeAddress(data);

    // A. A title that has stood for a second is a page browsed. Today's browsers: with the
    // address known by then; the read asked here keeps it up to date for what follows.
    if (data.TitleTime != 0 && clock_.Now() - data.TitleTime >= kOneSecond &&
        (!todays || data.AddressSettled)) {
        data.TitleTime = 0;
        if (todays) {
            AskAddress(data);
        } else {
            FindEditIfUnknown(data);
            ReadAddress(data);
        }
        if (!data.IsAddressBarHidden())
            Forms.FormTheyWereBrowsed->FrameWinDescr.AddRecord(data.Title, data.URL, 0);
        LogWindow(LogLevelEvent, "+TheyWereBrowsed BrowserWnd Wnd[%x] Title[%s] URL[%s]", data);
    }

    // B. A new title (or still no address) starts the settle second again. Today's browsers
    // read their address on a new title alone, as a page that has none yet may never get one;
    // their line is written once the read has settled, with the address.
    ReadTitleInto(desktop, data.Wnd, data.Kind, data.Title, scratch_);
    if (data.LastTitle != data.Title || (data.URL.empty() && !todays)) {
        data.TitleTime = clock_.Now();
        data.LastTitle = data.Title;
        if (todays) {
            AskAddress(data);
        } else {
            FindEditIfUnknown(data);
            ReadAddress(data);
            LogTitleChanged(data);
        }
    }
    if (todays) {
        TakeAddress(data);
        if (data.AddressSettled)
            LogTitleChanged(data);
    }

    // C. The verdict and what it asks for.
    int32_t index = -1;
    switch (ClassifyBrowser(data, index)) {
        case cvLeave:
            if (!HoldKeyDown && index < 0 &&
                CloseItFrame().List->FindExact(data.Title, data.URL) >= 0)
                CloseBrowserWindow(data);
            break;
        case cvCloseListed:
            // An administrator's entry stays whatever the keys say.
            if (!HoldKeyDown)
                CloseBrowserWindow(data);
            else if (index >= 0 && !CloseItFrame().List->IsFixed(index))
                CloseItFrame().DeleteRecord(index);
            break;
        case cvPopupShape:
            if (!HoldKeyDown)
                CloseBrowserWindow(data);
            else if (MayList(data.Title, data.URL, data.Wnd))
                AllowItFrame().AddRecord(data.Title, data.URL, 1);
            break;
        default:
            break;
    }
}

int32_t TFormBrantor::ClassifyBrowser(TBrowserData& data, int32_t& index) {
    if (data.FirstTick == 0)
        return cvNotReady;
    if (data.Title.empty())
        return cvNotReady;
    if (data.URL.empty() && !JudgedWithoutAddress(data.Kind))
        return cvNotReady;
    if (IsTodaysBrowser(data.Kind) && !data.AddressSettled && AddressCanChangeVerdict(data))
        return cvNotReady;
    return ClassifyByLists(*AllowItFrame().List, *CloseItFrame().List, data.Title, data.URL,
                           data.LooksLikePopup(), index);
}

// Until its first read, a window of today's browsers has no address and no field known to be
// read-only. Its verdict waits for the read only when the read could change it: an entry that
// names an address for its title, or a shape that alone would not make it a pop-up (unless
// Allow It keeps it whatever the address). Otherwise waiting would only keep a pop-up on screen.
// While the keys are down nothing is closed, and what the verdict does (an Allow It entry, a
// Close It entry removed) needs the address.
bool TFormBrantor::AddressCanChangeVerdict(TBrowserData& data) {
    if (HoldKeyDown)
        return true;
    const TWinDescrList& allowIt = *AllowItFrame().List;
    // An exact Close It record with no address closes a window that Allow It lets through by
    // mask only while no address is known: "" counts as an address there.
    if (allowIt.NamesAddressFor(data.Title, {"", "*"}) ||
        CloseItFrame().List->NamesAddressFor(data.Title, {"*"}))
        return true;
    if (allowIt.FindMatch(data.Title, data.URL) >= 0)
        return false;
    return !data.HasPopupShape();
}

void TFormBrantor::CloseBrowserWindow(TBrowserData& data) {
    if (data.CloseSent)
        return;
    TDesktop& desktop = browsers_.Desktop();
    desktop.PostCloseRequest(data.Wnd);
    Forms.FormTheyWereClosed->FrameWinDescr.AddRecord(data.Title, data.URL, 1);
    // The program is asked while the process is sure to be there.
    RecentlyClosed.Add(data.Title, data.URL, desktop.ProgramFileOf(data.Wnd));
    data.CloseSent = true;
    LogWindow(LogLevelEvent, "Send Alt-F4 To Wnd[%x] Title[%s] URL[%s]", data);
}

void TFormBrantor::BrowserClosed(int32_t index) {
    TBrowserData& data = browsers_.Items(index);
    LogWindow(LogLevelEvent, "!!-->>CloseBrwsWindStart BrowserWnd Wnd[%x] Title[%s] URL[%s]", data);
    if (HoldKeyDown || !Forms.FormOptions->LearningOn())
        return;
    // Learned with the address it had: not before the first read has settled.
    if (IsTodaysBrowser(data.Kind) && !data.AddressSettled)
        return;
    const int32_t seconds = Forms.FormOptions->MonitorTimeoutSeconds();
    if (!(clock_.Now() - data.OpenTime < seconds / kSecondsPerDay))
        return;
    int32_t exact = -1;
    if (ClassifyBrowser(data, exact) != cvLeave)
        return;
    // An administrator's Allow It entry is not unlearned.
    if (AllowItFrame().List->IsFixed(exact))
        return;
    if (!MayList(data.Title, data.URL, data.Wnd))
        return;
    LogWindow(LogLevelTrace, "!!-->>CloseBrwsWind BrowserWnd Wnd[%x] Title[%s] URL[%s]", data);
    if (exact >= 0)
        AllowItFrame().DeleteRecord(exact);
    CloseItFrame().AddRecord(data.Title, data.URL, 1);
    ShowLearned();
    if (Forms.FormOptions->CheckBoxTellLearned.Checked)
        LearnedNotices.Learned(data.Title, data.URL);
}

void TFormBrantor::TellLearned() {
    std::vector<TLearnedEntry> told;
    if (!LearnedNotices.Due(NowMs(), told))
        return;
    std::vector<TText> named;
    for (size_t i = 0; i < told.size() && i < kLearnedNamed; ++i)
        named.emplace_back(ShownText(told[i].Title.empty() ? told[i].URL : told[i].Title));
    TText text;
    if (told.size() == 1)
        text = TText(IDS_NOTICE_LEARNED_ONE, {named[0]});
    else if (told.size() == 2)
        text = TText(IDS_NOTICE_LEARNED_TWO, {named[0], named[1]});
    else
        text = TText(IDS_NOTICE_LEARNED_MANY,
                     {named[0], named[1], std::to_string(told.size() - kLearnedNamed)});
    trayIcon_.ShowUndoNotice(text.Shown());
}

void TFormBrantor::UndoLearned() {
    for (const TLearnedEntry& entry : LearnedNotices.TakeTold()) {
        const int32_t index = CloseItFrame().List->FindExact(entry.Title, entry.URL);
        if (index < 0)
            continue;  // the user took it away already
        CloseItFrame().DeleteRecord(index);
        line_.clear();
        FormatTo(line_, "Undone learned Title[%s] URL[%s]", {entry.Title, entry.URL});
        AppLog->WriteLine(LogLevelEvent, line_, true);
    }
}

std::vector<std::string> TFormBrantor::ReopenRecent(size_t index) {
    if (index >= RecentlyClosed.Count())
        return {};
    return Reopen(RecentlyClosed.Item(index));
}

std::vector<std::string> TFormBrantor::Reopen(const TClosedWindow& item) {
    std::vector<std::string> argv = ReopenArgs(item);
    if (argv.empty())
        return argv;
    if (AllowItFrame().List->FindExact(item.Title, item.URL) < 0)
        AllowItFrame().AddRecord(item.Title, item.URL, 0);
    line_.clear();
    FormatTo(line_, "Reopen Title[%s] URL[%s] Program[%s]", {item.Title, item.URL, item.Program});
    AppLog->WriteLine(LogLevelEvent, line_, true);
    return argv;
}

void TFormBrantor::ShowLearned() {
    LearnedIconTicks = kLearnedTicks;
    SetPicture(kPictureLearned + (RxTrayIconTag & 1));
}

void TFormBrantor::RxTrayIcon1DblClick() {
    const HWnd wnd = browsers_.ActiveWnd();
    const TBrowserKind kind = browsers_.GetBrowserKind(wnd);
    if (kind == bkNone)
        return;
    TDesktop& desktop = browsers_.Desktop();
    const std::string title = ReadTitle(desktop, wnd, kind, "");
    std::string url;
    ReadAddressOf(wnd, kind, browsers_.GetActiveEditWnd(), url);
    const bool mayList = MayList(title, url, wnd);
    if (HoldKeyDown) {
        if (mayList)
            AllowItFrame().AddRecord(title, url, 0);
        return;
    }
    if (mayList)
        CloseItFrame().AddRecord(title, url, 0);
    RecentlyClosed.Add(title, url, desktop.ProgramFileOf(wnd));
    desktop.PostCloseRequest(wnd);
    Forms.FormTheyWereClosed->FrameWinDescr.AddRecord(title, url, 1);
}

}  // namespace vellomar
