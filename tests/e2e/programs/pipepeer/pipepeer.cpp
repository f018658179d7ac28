// Another program of the user's at the tab channel, for the end-to-end tests.
//
//   pipepeer client OUT   opens the program's channel (name 0) as the relay would and sends
//                         the messages of a pop-up that would be closed, a hello and a bye;
//                         then reads until the program lets it go or 10 s pass. OUT gets
//                         "opened=0|1 sent=N received=N ended=0|1".
//   pipepeer server OUT   takes the channel's first name and a window of the program's former
//                         class before the program runs, and serves every client that comes:
//                         OUT gets "ready" at once and a line "client received=N" for each
//                         client that went away, N the bytes it sent, and "copydata
//                         received=N" for each WM_COPYDATA its window gets. Runs until killed;
//                         its window goes on WM_CLOSE.
//   pipepeer deaf OUT     takes the channel's first name, accepts one client and never reads
//                         from it: OUT gets "ready" at once. Runs until killed.
//   pipepeer churn OUT N hello|none
//                         opens the channel (name 0) N times one after another, waiting while
//                         every end is busy; each time it sends a hello frame (hello) or nothing
//                         (none) and closes its end at once; stops at the first that finds no
//                         end within 10 s. OUT gets "opened=N failed=0|1 ms=N".
//   pipepeer silent OUT N opens N ends of the channel at once and says nothing; OUT gets
//                         "held=N", then, once the program has let each go or 60 s passed,
//                         "dropped=N ms=N" (ms since they were held).
//   pipepeer drip OUT SECONDS GAP_MS
//                         for SECONDS, opens the program's channel, sends half a hello and
//                         drops it, every GAP_MS: clients that come and go. OUT gets
//                         "drip opened=N failed=N" at the end.
// Exit code 0, or 2 for bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tabs/tab_protocol.h"
#include "win32/tab_pipe.h"

using namespace vellomar;
using namespace vellomar::win32;

namespace {

void Append(const std::string& file, const std::string& line) {
    if (FILE* f = std::fopen(file.c_str(), "ab")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

int Client(const std::string& out) {
    const std::wstring name = TabChannelPipeName(0);
    THandle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr));
    if (!pipe) {
        Append(out, "opened=0 sent=0 received=0 ended=1");
        return 0;
    }
    std::string bytes;
    for (
        const char* json :
        {R"({"type":"hello"})",
         R"({"type":"opened","tab":31,"opener":7,"url":"http://forged.example/","openerUrl":"http://news.example/","popup":true})",
         R"({"type":"committed","tab":31,"url":"http://forged.example/"})",
         R"({"type":"title","tab":31,"title":"Forged advert"})"})
        bytes += FrameMessage(json);
    DWORD sent = 0;
    WriteFile(pipe.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &sent, nullptr);
    // Whatever the program says, until it lets us go.
    size_t received = 0;
    bool ended = false;
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (GetTickCount64() < deadline) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe.Get(), nullptr, 0, nullptr, &available, nullptr)) {
            ended = true;
            break;
        }
        if (available > 0) {
            char buffer[4096];
            DWORD read = 0;
            if (!ReadFile(pipe.Get(), buffer, sizeof buffer, &read, nullptr)) {
                ended = true;
                break;
            }
            received += read;
        } else {
            Sleep(20);
        }
    }
    Append(out, "opened=1 sent=" + std::to_string(sent) + " received=" + std::to_string(received) +
                    " ended=" + std::to_string(ended ? 1 : 0));
    return 0;
}

// The channel's name 0, opened as the relay would; waits up to 10 s while every end is busy.
THandle OpenChannel(const std::wstring& name) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    for (;;) {
        THandle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
        if (pipe || GetLastError() != ERROR_PIPE_BUSY || GetTickCount64() >= deadline)
            return pipe;
        WaitNamedPipeW(name.c_str(), 1000);
    }
}

int Churn(const std::string& out, int count, bool hello) {
    const std::wstring name = TabChannelPipeName(0);
    const std::string frame = FrameMessage(R"({"type":"hello"})");
    int opened = 0;
    int failed = 0;
    const ULONGLONG start = GetTickCount64();
    for (int i = 0; i < count; ++i) {
        THandle pipe = OpenChannel(name);
        if (!pipe) {
            // Every end stayed busy, or the name went: the program serves no more.
            ++failed;
            break;
        }
        ++opened;
        DWORD sent = 0;
        if (hello)
            WriteFile(pipe.Get(), frame.data(), static_cast<DWORD>(frame.size()), &sent, nullptr);
    }
    Append(out, "opened=" + std::to_string(opened) + " failed=" + std::to_string(failed) +
                    " ms=" + std::to_string(GetTickCount64() - start));
    return 0;
}

int Silent(const std::string& out, int count) {
    const std::wstring name = TabChannelPipeName(0);
    std::vector<THandle> pipes;
    for (int i = 0; i < count; ++i)
        if (THandle pipe = OpenChannel(name))
            pipes.push_back(std::move(pipe));
    Append(out, "held=" + std::to_string(pipes.size()));
    const ULONGLONG start = GetTickCount64();
    size_t dropped = 0;
    while (dropped < pipes.size() && GetTickCount64() < start + 60000) {
        dropped = 0;
        for (const THandle& pipe : pipes)
            if (!PeekNamedPipe(pipe.Get(), nullptr, 0, nullptr, nullptr, nullptr))
                ++dropped;
        if (dropped < pipes.size())
            Sleep(50);
    }
    Append(out, "dropped=" + std::to_string(dropped) +
                    " ms=" + std::to_string(GetTickCount64() - start));
    return 0;
}

int Drip(const std::string& out, int seconds, int gapMs) {
    const std::wstring name = TabChannelPipeName(0);
    const std::string frame = FrameMessage(R"({"type":"hello"})");
    const std::string half = frame.substr(0, frame.size() / 2);
    long long opened = 0, failed = 0;
    const ULONGLONG end = GetTickCount64() + 1000ull * static_cast<unsigned>(seconds);
    while (GetTickCount64() < end) {
        THandle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
        if (pipe) {
            ++opened;
            DWORD sent = 0;
            WriteFile(pipe.Get(), half.data(), static_cast<DWORD>(half.size()), &sent, nullptr);
        } else {
            ++failed;
        }
        Sleep(static_cast<DWORD>(gapMs));
    }
    Append(out, "drip opened=" + std::to_string(opened) + " failed=" + std::to_string(failed));
    return 0;
}

std::string serverOut;

LRESULT CALLBACK LookAlikeProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        Append(serverOut, "copydata received=" + std::to_string(data ? data->cbData : 0));
        return TRUE;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(wnd);
        return 0;
    }
    return DefWindowProcW(wnd, message, wParam, lParam);
}

DWORD WINAPI ServePipe(void* pipe) {
    for (;;) {
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            continue;
        size_t received = 0;
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0)
            received += read;
        Append(serverOut, "client received=" + std::to_string(received));
        DisconnectNamedPipe(pipe);
    }
}

int Deaf(const std::string& out) {
    const std::wstring name = TabChannelPipeName(0);
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        Append(out, "failed " + std::to_string(GetLastError()));
        return 1;
    }
    Append(out, "ready");
    ConnectNamedPipe(pipe, nullptr);
    Sleep(INFINITE);
    return 0;
}

int Server() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LookAlikeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TFormBrantor";
    RegisterClassW(&wc);
    // The program's former class, as the relay used to look for it; WM_CLOSE takes it away.
    CreateWindowExW(WS_EX_TOOLWINDOW, L"TFormBrantor", L"FormBrantor", WS_POPUP, 0, 0, 0, 0,
                    nullptr, nullptr, wc.hInstance, nullptr);
    const std::wstring name = TabChannelPipeName(0);
    // Open to anyone, as a careless or hostile program would make it.
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        Append(serverOut, "failed " + std::to_string(GetLastError()));
        return 1;
    }
    if (!CreateThread(nullptr, 0, ServePipe, pipe, 0, nullptr))
        return 1;
    Append(serverOut, "ready");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    if (mode == "churn" && argc == 5)
        return Churn(argv[2], std::atoi(argv[3]), std::string(argv[4]) == "hello");
    if (mode == "drip" && argc == 5) {
        const int seconds = std::atoi(argv[3]), gapMs = std::atoi(argv[4]);
        return seconds > 0 && gapMs >= 0 ? Drip(argv[2], seconds, gapMs) : 2;
    }
    if (mode == "deaf" && argc == 3)
        return Deaf(argv[2]);
    if (mode == "silent" && argc == 4)
        return Silent(argv[2], std::atoi(argv[3]));
    if (argc != 3)
        return 2;
    if (mode == "client")
        return Client(argv[2]);
    if (mode == "server") {
        serverOut = argv[2];
        return Server();
    }
    return 2;
}
