// comprobe NAME   the system's share of what a cross-process accessible object costs its
// client, with none of Vellomar's code: connects to a window's accessible object the way any
// screen reader does, from a thread of its own in the multithreaded apartment, and lets go of it
// again, so that a driver can count this process's handles and open files in between.
//
// Commands come as files NAME.1, NAME.2, ... (looked for every 20 ms; write one elsewhere and
// rename it into place), one line each:
//   connect HWND   (hex) a new thread enters the apartment, sends WM_GETOBJECT, takes the object
//                  from the answer and asks it for its child count; it keeps the object
//   busy HWND      the same, and the thread goes on asking until a call fails or it is told to
//                  let go: a process killed now dies with a call in flight
//   children HWND  the same as connect, and the thread also takes and keeps the own object of
//                  each child of the root, as a walk of the tree does; the answer is
//                  "ok <objects held>"
//   release        the thread asks the object once more (a dead process fails the call), lets go
//                  of it, leaves the apartment and ends
//   quit           the program ends
// Each command is answered by NAME.<n>.done holding "ok" or "failed <what> <hresult>",
// written whole.
#include <windows.h>
#include <ole2.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Defined here: MinGW's import library gives IID_IAccessible the bytes of an import thunk.
constexpr GUID kIidAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr DWORD kPollMs = 20;
constexpr UINT kAnswerTimeoutMs = 5000;

struct TConnection {
    HWND Wnd = nullptr;
    bool Busy = false;
    bool Children = false;
    HANDLE Connected = nullptr;  // set by the thread once connect has its answer
    HANDLE Release = nullptr;    // set by the main thread: let go
    std::string Answer;
};

std::string Failed(const char* what, HRESULT hr) {
    char text[64];
    std::snprintf(text, sizeof(text), "failed %s %08lx", what, static_cast<unsigned long>(hr));
    return text;
}

DWORD WINAPI ConnectionThread(void* param) {
    auto* c = static_cast<TConnection*>(param);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IAccessible* object = nullptr;
    DWORD_PTR answer = 0;
    if (FAILED(com)) {
        c->Answer = Failed("CoInitializeEx", com);
    } else if (!SendMessageTimeoutW(c->Wnd, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT),
                                    SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer) ||
               answer == 0) {
        c->Answer = Failed("WM_GETOBJECT", E_FAIL);
    } else {
        const HRESULT hr = ObjectFromLresult(static_cast<LRESULT>(answer), kIidAccessible, 0,
                                             reinterpret_cast<void**>(&object));
        LONG count = 0;
        if (FAILED(hr) || object == nullptr)
            c->Answer = Failed("ObjectFromLresult", hr);
        else if (const HRESULT asked = object->get_accChildCount(&count); FAILED(asked))
            c->Answer = Failed("get_accChildCount", asked);
        else
            c->Answer = "ok";
    }
    IAccessible* children[64] = {};
    LONG held = 0;
    if (c->Children && object != nullptr) {
        LONG count = 0;
        object->get_accChildCount(&count);
        for (LONG i = 1; i <= count && held < 64; ++i) {
            VARIANT id;
            VariantInit(&id);
            id.vt = VT_I4;
            id.lVal = i;
            IDispatch* dispatch = nullptr;
            if (object->get_accChild(id, &dispatch) != S_OK || dispatch == nullptr)
                continue;
            if (FAILED(dispatch->QueryInterface(kIidAccessible,
                                                reinterpret_cast<void**>(&children[held]))))
                children[held] = nullptr;
            else
                ++held;
            dispatch->Release();
        }
        c->Answer += " " + std::to_string(held + 1);
    }
    SetEvent(c->Connected);
    if (c->Busy && object != nullptr) {
        LONG count = 0;
        while (WaitForSingleObject(c->Release, 0) == WAIT_TIMEOUT &&
               SUCCEEDED(object->get_accChildCount(&count))) {
        }
    }
    WaitForSingleObject(c->Release, INFINITE);
    if (object != nullptr) {
        LONG count = 0;
        object->get_accChildCount(&count);
        object->Release();
    }
    for (LONG i = 0; i < held; ++i)
        children[i]->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string staged = path + ".staged";
    FILE* f = std::fopen(staged.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written)
        return false;
    return MoveFileExA(staged.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string ReadLine(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    char line[256] = {};
    if (!std::fgets(line, sizeof(line), f))
        line[0] = 0;
    std::fclose(f);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: comprobe NAME\n");
        return 2;
    }
    const std::string name = argv[1];
    TConnection connection;
    HANDLE thread = nullptr;
    for (int n = 1;; ++n) {
        const std::string command = name + "." + std::to_string(n);
        while (GetFileAttributesA(command.c_str()) == INVALID_FILE_ATTRIBUTES)
            Sleep(kPollMs);
        const std::string line = ReadLine(command);
        std::string answer = "ok";
        const bool busy = line.rfind("busy ", 0) == 0;
        const bool children = line.rfind("children ", 0) == 0;
        if ((busy || children || line.rfind("connect ", 0) == 0) && thread == nullptr) {
            connection = {};
            connection.Busy = busy;
            connection.Children = children;
            connection.Wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(
                std::strtoull(line.c_str() + line.find(' ') + 1, nullptr, 16)));
            connection.Connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            connection.Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            thread = CreateThread(nullptr, 0, ConnectionThread, &connection, 0, nullptr);
            if (thread == nullptr) {
                answer = Failed("CreateThread", HRESULT_FROM_WIN32(GetLastError()));
            } else {
                WaitForSingleObject(connection.Connected, INFINITE);
                answer = connection.Answer;
            }
        } else if (line == "release" && thread != nullptr) {
            SetEvent(connection.Release);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            CloseHandle(connection.Connected);
            CloseHandle(connection.Release);
            thread = nullptr;
        } else if (line == "quit") {
            WriteWhole(command + ".done", answer);
            return 0;
        } else {
            answer = "failed command " + line;
        }
        if (!WriteWhole(command + ".done", answer))
            return 1;
    }
}
