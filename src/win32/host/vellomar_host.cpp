// vellomar-host.exe: the browser starts it for the Vellomar extension and talks to it over
// stdin and stdout in its native-messaging frames. It relays each message to the running
// vellomar.exe as WM_COPYDATA to its main window and writes the answers back to the browser.
// It decides nothing: it checks who started it and how long a message is, and passes bytes.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "monitor/tab_protocol.h"
#include "win32/messages.h"

namespace vellomar::win32 {
namespace {

const char kRelayClass[] = "VellomarTabRelay";
const char kMainClass[] = "TFormBrantor";
// A message from the browser, lParam an owned std::string.
constexpr UINT kBrowserMessage = WM_APP + 1;
// The browser closed stdin (wParam 0) or sent what cannot be followed (wParam 1).
constexpr UINT kBrowserGone = WM_APP + 2;
// How long the program may take over one message before it counts as not answering.
constexpr UINT kRelayTimeoutMs = 5000;

HWND relayWnd = nullptr;
// Whether the program answered the last message; the extension hears of each change.
enum class TReach { Unknown, Yes, No } reach = TReach::Unknown;

void WriteToBrowser(const std::string& json) {
    const std::string bytes = FrameMessage(json);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) ||
            written == 0) {
            PostMessageA(relayWnd, kBrowserGone, 0, 0);
            return;
        }
        done += written;
    }
}

bool SendToProgram(const std::string& json) {
    HWND program = FindWindowA(kMainClass, nullptr);
    if (program == nullptr)
        return false;
    COPYDATASTRUCT data{kTabMessageTag, static_cast<DWORD>(json.size()),
                        const_cast<char*>(json.data())};
    DWORD_PTR result = 0;
    // While this waits, the program's answers arrive as messages sent to our window.
    return SendMessageTimeoutA(program, WM_COPYDATA, reinterpret_cast<WPARAM>(relayWnd),
                               reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kRelayTimeoutMs,
                               &result) != 0 &&
           result == TRUE;
}

void Relay(const std::string& json) {
    if (reach == TReach::No && json.find("\"hello\"") == std::string::npos) {
        // Back again: greet it first, so that its answer tells the extension.
        if (SendToProgram("{\"type\":\"hello\"}"))
            reach = TReach::Yes;
    }
    if (SendToProgram(json)) {
        reach = TReach::Yes;
        return;
    }
    if (reach != TReach::No)
        WriteToBrowser("{\"type\":\"unreachable\"}");
    reach = TReach::No;
}

LRESULT CALLBACK RelayProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        switch (message) {
            case kBrowserMessage: {
                std::unique_ptr<std::string> json(reinterpret_cast<std::string*>(lParam));
                Relay(*json);
                return 0;
            }
            case kBrowserGone:
                SendToProgram("{\"type\":\"bye\"}");
                PostQuitMessage(wParam != 0 ? 3 : 0);
                return 0;
            case WM_COPYDATA: {
                // Only the program's main window answers us.
                char name[64] = {};
                HWND sender = reinterpret_cast<HWND>(wParam);
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                if (data == nullptr || data->dwData != kTabMessageTag ||
                    data->cbData > kMaxMessageLength || !GetClassNameA(sender, name, sizeof name) ||
                    std::string(name) != kMainClass)
                    return FALSE;
                WriteToBrowser(std::string(static_cast<const char*>(data->lpData), data->cbData));
                return TRUE;
            }
            default:
                return DefWindowProcA(wnd, message, wParam, lParam);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellomar-host: %s\n", e.what());
        return 0;
    }
}

// Reads the browser's frames; each whole message goes to the window's thread.
DWORD WINAPI ReadBrowser(void*) {
    TFrameReader reader;
    std::string message;
    std::vector<char> buffer(16384);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    try {
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) ||
                read == 0)
                break;
            reader.Feed(std::string_view(buffer.data(), read));
            while (reader.Next(message))
                PostMessageA(relayWnd, kBrowserMessage, 0,
                             reinterpret_cast<LPARAM>(new std::string(message)));
        }
    } catch (const TProtocolError& e) {
        std::fprintf(stderr, "vellomar-host: %s\n", e.what());
        PostMessageA(relayWnd, kBrowserGone, 1, 0);
        return 1;
    }
    PostMessageA(relayWnd, kBrowserGone, 0, 0);
    return 0;
}

int Run(const std::vector<std::string>& arguments) {
    if (!CallerAllowed(arguments)) {
        std::fprintf(stderr, "vellomar-host: refused: not started for the Vellomar extension\n");
        return 2;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = RelayProc;
    wc.hInstance = instance;
    wc.lpszClassName = kRelayClass;
    if (!RegisterClassExA(&wc))
        return 1;
    // A message-only window: the program's answers come to it; nobody sees it.
    relayWnd = CreateWindowExA(0, kRelayClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                               nullptr);
    if (relayWnd == nullptr)
        return 1;
    HANDLE reader = CreateThread(nullptr, 0, ReadBrowser, nullptr, 0, nullptr);
    if (reader == nullptr)
        return 1;
    CloseHandle(reader);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return static_cast<int>(msg.wParam);
}

}  // namespace
}  // namespace vellomar::win32

int main(int argc, char** argv) {
    return vellomar::win32::Run(std::vector<std::string>(argv + 1, argv + argc));
}
