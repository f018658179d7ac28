#include "win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <string_view>

#include "support/log_file.h"
#include "support/paths.h"
#include "support/text_format.h"
#include "support/texts.h"
#include "win32/messages.h"
#include "win32/res/resource.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

const char kMainClass[] = "TFormBrantor";

void ShowErrorBox(const std::string& text) {
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(), L"Vellomar",
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace

TMainWindow::TMainWindow(HINSTANCE instance) : instance_(instance) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    const std::wstring className = WideFromUtf8(kMainClass);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_VELLOMAR));
    wc.lpszClassName = className.c_str();
    if (!RegisterClassExW(&wc))
        throw TTextError(TText(IDS_ERR_MAIN_CLASS, {}));
    // A tool window never shown: no taskbar button, no place in the task switcher. Should
    // another program show it, FormShow is not called: the window is 0 x 0, and taking the
    // tray icon away then would leave the user nothing to click.
    wnd_ = CreateWindowUtf8(WS_EX_TOOLWINDOW, kMainClass, "FormBrantor", WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, instance, this);
    if (!wnd_)
        throw TTextError(TText(IDS_ERR_MAIN_WINDOW, {}));
    // Explorer announces a new notification area with this message after a restart.
    taskbarCreated_ = RegisterWindowMessageA("TaskbarCreated");
}

TMainWindow::~TMainWindow() {
    Shutdown();
    if (wnd_)
        DestroyWindow(wnd_);
}

void TMainWindow::RunEvent(const std::function<void()>& event) {
    if (program_)
        program_->RunEvent(event);
}

int TMainWindow::Run() {
    tray_ = std::make_unique<TWin32TrayIcon>(instance_, wnd_, kTrayMessage);
    winDescrDialog_ = std::make_unique<TWin32FormWinDescr>(instance_);
    platform_ = std::make_unique<TPlatform>(
        TPlatform{desktop_, registry_, clock_, versionReader_, *tray_, mutex_, *winDescrDialog_,
                  ModuleFileName(), ShowErrorBox, LocaleDateSeparator(), LocaleTimeSeparator(),
                  [this](const std::string& tag) { UseLanguage(tag); }, RoamingAppDataFolder()});
    program_ = std::make_unique<TProgram>(*platform_);
    if (!AddressReaderSwitchedOff(program_->FormOptions.SettingsRoot,
                                  program_->FormOptions.Policies)) {
        program_->BrowserRegistry.SetAddressReader(addressReader_);
        addressReader_.TellAnswers(wnd_, kAddressAnswerMessage);
    }

    auto runEvent = [this](const std::function<void()>& event) { RunEvent(event); };
    TFormCloseIt* forms[4] = {&program_->FormCloseIt, &program_->FormAllowIt,
                              &program_->FormTheyWereClosed, &program_->FormTheyWereBrowsed};
    for (int i = 0; i < 4; ++i)
        listWindows_[i] = std::make_unique<TWin32ListWindow>(instance_, *forms[i], runEvent);
    optionsDialog_ = std::make_unique<TWin32OptionsDialog>(instance_);
    aboutBox_ = std::make_unique<TWin32AboutBox>(instance_, shell_);

    // The extension's relays reach the program from now on; the channel's worker thread
    // serves the pipe and hands each message to this thread.
    try {
        tabChannel_ = std::make_unique<TTabChannel>(wnd_, kTabChannelMessage,
                                                    ProcessImagePath(GetCurrentProcessId()));
    } catch (const std::exception& e) {
        LogTabChannel(std::string("No tab channel: ") + e.what());
    }
    // The first tick comes only now, after every window of the program exists.
    SetTimer(wnd_, kMonitorTimer, kMonitorPeriodMs, nullptr);
    windowEvents_ = std::make_unique<TWindowEvents>(
        [this](HWnd wnd, TWindowChange change) {
            return program_ && program_->FormBrantor.WindowAnnounced(wnd, change);
        },
        wnd_, kEarlyLookMessage);
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Shutdown();
    return got == 0 ? static_cast<int>(msg.wParam) : 1;
}

void TMainWindow::UseLanguage(const std::string& tag) {
    const TLanguage* chosen = LanguageByTag(tag);
    const TLanguage& language = chosen ? *chosen : ChooseLanguage(WindowsDisplayLanguages());
    if (!texts_.Use(language) && AppLog != nullptr)
        AppLog->WriteLine(LogLevelAll,
                          Format("No texts for the language %s, English is shown", {language.Tag}),
                          true);
    AppTexts = &texts_;
}

void TMainWindow::Shutdown() {
    windowEvents_.reset();
    if (wnd_) {
        KillTimer(wnd_, kMonitorTimer);
        KillTimer(wnd_, kEarlyLookTimer);
    }
    aboutBox_.reset();
    optionsDialog_.reset();
    for (auto& w : listWindows_)
        w.reset();
    program_.reset();
    tabChannel_.reset();
    AppTexts = nullptr;
}

void TMainWindow::EndSession() {
    KillTimer(wnd_, kMonitorTimer);
    if (program_)
        program_->EndSession();
    // The lists are on disk, the icon and the mutex are gone. This message may have arrived
    // inside a modal loop, a message box or a tick waiting for a browser further down the
    // stack, and each of them still uses the windows and the program once it returns: nothing
    // is freed, the process ends here. Not through ExitProcess: its libraries' farewells wait
    // for the loader's lock, which a worker thread that is ending at that moment holds while
    // the end stops it, and the session would wait for a program that never ends.
    TerminateProcess(GetCurrentProcess(), 0);
    ExitProcess(0);  // only should the end of our own process ever fail
}

void TMainWindow::MirrorCaption() {
    const std::string& caption = program_->FormBrantor.Caption;
    if (caption == shownCaption_)
        return;
    SetWindowTextUtf8(wnd_, caption);
    shownCaption_ = caption;
}

void TMainWindow::ShowNotices() {
    if (!program_ || program_->Notices.Told().empty())
        return;
    MessageBoxW(nullptr, WideFromUtf8(program_->Notices.Text()).c_str(), L"Vellomar",
                MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void TMainWindow::EarlyLook() {
    KillTimer(wnd_, kEarlyLookTimer);
    if (!program_)
        return;
    int32_t next = -1;
    program_->RunInBackground([&] { next = program_->FormBrantor.EarlyLook(); });
    if (next >= 0)
        SetTimer(wnd_, kEarlyLookTimer, std::max<UINT>(next, USER_TIMER_MINIMUM), nullptr);
}

void TMainWindow::ShowTrayMenu() {
    HMENU menu = CreatePopupMenu();
    // The balloon goes by itself; its text stays here for as long as the program runs.
    if (!program_->Notices.Told().empty()) {
        AppendMenuW(menu, MF_STRING, IDM_NOTICES, WideFromUtf8(Text(IDS_MENU_NOTICES)).c_str());
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    const auto item = [&](UINT id, TTextId text) {
        AppendMenuW(menu, MF_STRING, id, WideFromUtf8(Text(text)).c_str());
    };
    item(IDM_CLOSE_IT, IDS_CLOSE_IT_LIST);
    item(IDM_ALLOW_IT, IDS_ALLOW_IT_LIST);
    item(IDM_THEY_WERE_CLOSED, IDS_THEY_WERE_CLOSED);
    item(IDM_THEY_WERE_BROWSED, IDS_THEY_WERE_BROWSED);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    item(IDM_OPTIONS, IDS_OPTIONS);
    item(IDM_ABOUT, IDS_ABOUT);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    item(IDM_EXIT, IDS_EXIT);
    POINT p;
    GetCursorPos(&p);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(wnd_);
    TrackPopupMenuEx(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, p.x, p.y, wnd_, nullptr);
    PostMessageW(wnd_, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void TMainWindow::MenuCommand(UINT id) {
    if (!program_)
        return;
    switch (id) {
        case IDM_CLOSE_IT:
        case IDM_ALLOW_IT:
        case IDM_THEY_WERE_CLOSED:
        case IDM_THEY_WERE_BROWSED: {
            TWin32ListWindow& window = *listWindows_[id - IDM_CLOSE_IT];
            RunEvent([&] { window.Show(); });
            break;
        }
        case IDM_OPTIONS:
            RunEvent([&] {
                // The language chosen is in force for the windows opened after it.
                if (optionsDialog_->ShowModal(program_->FormOptions, [this](const auto& e) {
                        RunEvent(e);
                    }) == TModalResult::OK)
                    platform_->UseLanguage(program_->FormOptions.Language);
            });
            break;
        case IDM_ABOUT:
            RunEvent([&] {
                aboutBox_->ShowModal(program_->FormAbout, [this](const auto& e) { RunEvent(e); });
            });
            break;
        case IDM_NOTICES:
            ShowNotices();
            break;
        case IDM_EXIT:
            RunEvent([&] { program_->FormBrantor.Exit1Click(); });
            PostMessageW(wnd_, WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

LRESULT TMainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        if (tray_)
            tray_->Readd();
        return 0;
    }
    switch (message) {
        case WM_TIMER:
            if (wParam == kMonitorTimer && program_) {
                program_->Tick();
                MirrorCaption();
            } else if (wParam == kEarlyLookTimer) {
                EarlyLook();
            } else if (wParam == kTrayRetryTimer && tray_) {
                tray_->Retry();
            }
            return 0;
        case kTrayMessage:
            if (!program_)
                return 0;
            if (lParam == WM_RBUTTONUP)
                ShowTrayMenu();
            else if (lParam == WM_LBUTTONDBLCLK)
                RunEvent([&] { program_->FormBrantor.RxTrayIcon1DblClick(); });
            else if (lParam == NIN_BALLOONUSERCLICK)
                ShowNotices();
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == 0)
                MenuCommand(LOWORD(wParam));
            return 0;
        case kAddressAnswerMessage:
            if (!program_ || !program_->FormBrantor.AddressAnswered(
                                 static_cast<HWnd>(static_cast<uint32_t>(wParam))))
                return 0;
            [[fallthrough]];  // a look at once
        case kEarlyLookMessage:
            EarlyLook();
            return 0;
        case kTabChannelMessage:
            ReceiveTabMessages();
            return 0;
        case kShowOptionsMessage:
            if (TFormBrantor::WMShowOptions(wParam, lParam))
                MenuCommand(IDM_OPTIONS);
            return 0;
        case WM_CLOSE:
            if (program_ && program_->FormBrantor.FormCloseQuery()) {
                DestroyWindow(wnd_);
            } else if (IsWindowVisible(wnd_)) {
                ShowWindow(wnd_, SW_HIDE);
                RunEvent([&] { program_->FormBrantor.FormHide(); });
            }
            return 0;
        case WM_SETTINGCHANGE:
            // Group Policy announces its changes so; the text is checked, the rest ignored.
            if (program_ && lParam != 0 &&
                std::wstring_view(reinterpret_cast<const wchar_t*>(lParam)) == L"Policy")
                program_->RunInBackground([&] { program_->PoliciesChanged(); });
            return 0;
        case WM_QUERYENDSESSION:
            return program_ ? program_->FormBrantor.WMQueryEndSession() : TRUE;
        case WM_ENDSESSION:
            if (wParam)
                EndSession();
            return 0;
        case WM_DESTROY:
            // The readers' workers post no more to a window that is going.
            addressReader_.TellAnswers(nullptr, 0);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(wnd_, message, wParam, lParam);
    }
}

void TMainWindow::LogTabChannel(const std::string& text) {
    // Page texts and other programs' paths are arguments of the line, never its format.
    if (AppLog != nullptr)
        AppLog->WriteLine(LogLevelEvent, text, true);
}

void TMainWindow::ReceiveTabMessages() {
    if (!tabChannel_ || !program_)
        return;
    TTabChannel* channel = tabChannel_.get();
    for (TTabChannel::TIncoming& in : channel->Take()) {
        switch (in.Kind) {
            case TTabChannel::TIncoming::Note:
                LogTabChannel(in.Text);
                break;
            case TTabChannel::TIncoming::Gone:
                program_->RunInBackground([&] { program_->TabRelays.Gone(in.Relay); });
                break;
            case TTabChannel::TIncoming::Message:
                program_->RunInBackground([&] {
                    try {
                        const uint32_t relay = in.Relay;
                        // Replies are queued for the channel's thread: nothing here waits
                        // for the relay, so no other message arrives in the middle of this one.
                        program_->TabRelays.Receive(relay, in.Text,
                                                    [channel, relay](const std::string& reply) {
                                                        channel->Send(relay, reply);
                                                    });
                    } catch (const TProtocolError& e) {
                        // Page texts are hostile: a bad message goes to the log, never to a box.
                        LogTabChannel(std::string("Tab message refused: ") + e.what());
                    }
                });
                break;
        }
    }
}

LRESULT CALLBACK TMainWindow::WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* self = static_cast<TMainWindow*>(create->lpCreateParams);
        self->wnd_ = wnd;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(wnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        self->wnd_ = nullptr;
        return DefWindowProcW(wnd, message, wParam, lParam);
    }
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (const std::exception& e) {
        ShowErrorBox(ShownError(e));
        return 0;
    }
}

}  // namespace vellomar::win32
