// winmsg OUT CLASS text [CHILDCLASS]        write the caption of the first window of CLASS (or
//                                           those of its children of CHILDCLASS, a line each)
// winmsg OUT CLASS send MSG WPARAM LPARAM   SendMessageTimeout (5 s); write the result to OUT
// winmsg OUT CLASS post MSG WPARAM LPARAM   PostMessage; write 1 or 0 to OUT
// winmsg OUT CLASS rect [CHILDCLASS]        write "left top right bottom visible" of the client
//                                           area (of the first child of CHILDCLASS), in screen
//                                           pixels
// winmsg OUT CLASS winrect                  write "left top right bottom" of the whole window, in
//                                           screen pixels
// winmsg OUT CLASS pid                      write the id of the process that owns the window
// winmsg OUT CLASS key VK DOWN             press (DOWN 1) or release (DOWN 0) a key for the whole
//                                           desktop, as the keyboard would; write 1 to OUT
// winmsg OUT - keysup                      release every Ctrl, Shift and Alt key the desktop holds
//                                           down; write the held ones' virtual-key codes, or ""
// winmsg OUT - broadcast NAME              send the message registered as NAME to every top-level
//                                           window, as the shell does; write its number to OUT
// winmsg OUT - settingchange TEXT          send WM_SETTINGCHANGE with TEXT as its lParam to every
//                                           top-level window, as Group Policy announces a change
//                                           ("Policy"); write 1 to OUT
// winmsg OUT CLASS traydelete ID           remove the window's notification-area icon ID, as a
//                                           restarted shell that never heard of it; write 1 or 0
// winmsg OUT - refusetray SECONDS          stand in front of the notification area for SECONDS
//                                           as one that refuses every icon (a shell still
//                                           starting or too busy to answer); write the stand-in's
//                                           handle once it is there
// CLASS may be CLASS|TITLE for the window of that class with that caption, and either may end
// in >CHILDCLASS (or >CHILDCLASS|CAPTION) for the first such child (send, post and text then go
// to the child).
// Numbers are decimal or 0x-hex. Exit code 0 on success, 3 when no such window exists, 2 for
// bad arguments. OUT is written whole or not at all.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/utf8_windows.h"

using vellomar::e2e::FindByName;
using vellomar::e2e::Utf8Arguments;

namespace {

bool WriteResult(const char* out, const std::string& text) {
    std::string temp = std::string(out) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    return ok && MoveFileExA(temp.c_str(), out, MOVEFILE_REPLACE_EXISTING);
}

unsigned long long Number(const char* text) {
    return std::strtoull(text, nullptr, 0);
}

LRESULT CALLBACK RefusingTrayProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_COPYDATA ? FALSE : DefWindowProcA(wnd, message, wParam, lParam);
}

// Programs find the notification area as the first top-level window of this class; a newer one
// comes first, so every add and change goes to the stand-in, which says no.
int RefuseTray(const char* out, DWORD seconds) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RefusingTrayProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Shell_TrayWnd";
    if (!RegisterClassA(&wc))
        return 1;
    HWND tray = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, nullptr, WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, wc.hInstance, nullptr);
    if (!tray || FindWindowA(wc.lpszClassName, nullptr) != tray)
        return 1;
    char handle[32];
    std::snprintf(handle, sizeof(handle), "%llX",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(tray)));
    if (!WriteResult(out, handle))
        return 1;
    const DWORD end = GetTickCount() + seconds * 1000;
    for (DWORD now; (now = GetTickCount()) < end;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    DestroyWindow(tray);
    return 0;
}

}  // namespace

int main(int, char**) {
    std::vector<std::string> arguments = Utf8Arguments();
    std::vector<char*> pointers;
    for (std::string& arg : arguments)
        pointers.push_back(arg.data());
    const int argc = static_cast<int>(pointers.size());
    char** argv = pointers.data();
    if (argc < 4)
        return 2;
    const char* out = argv[1];
    if (argc == 5 && std::string(argv[3]) == "broadcast") {
        UINT message = RegisterWindowMessageA(argv[4]);
        if (message == 0)
            return 1;
        DWORD_PTR result = 0;
        SendMessageTimeoutA(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
        return WriteResult(out, std::to_string(message)) ? 0 : 1;
    }
    if (argc == 5 && std::string(argv[3]) == "settingchange") {
        // The wide form: the system carries the text across to each process.
        std::wstring text;
        for (const char* c = argv[4]; *c; ++c)
            text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        DWORD_PTR result = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                            reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000,
                            &result);
        return WriteResult(out, "1") ? 0 : 1;
    }
    if (argc == 5 && std::string(argv[3]) == "refusetray")
        return RefuseTray(out, static_cast<DWORD>(Number(argv[4])));
    if (argc == 4 && std::string(argv[3]) == "keysup") {
        std::string held;
        for (BYTE key : {VK_LCONTROL, VK_RCONTROL, VK_LSHIFT, VK_RSHIFT, VK_LMENU, VK_RMENU}) {
            if (GetAsyncKeyState(key) >= 0)
                continue;
            if (!held.empty())
                held += ' ';
            held += std::to_string(key);
            keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
        }
        return WriteResult(out, held) ? 0 : 1;
    }
    std::string target = argv[2];
    std::string child;
    if (const size_t arrow = target.find('>'); arrow != std::string::npos) {
        child = target.substr(arrow + 1);
        target.resize(arrow);
    }
    HWND wnd = FindByName(nullptr, target);
    if (wnd && !child.empty())
        wnd = FindByName(wnd, child);
    if (!wnd)
        return 3;
    std::string verb = argv[3];
    if (verb == "rect" && argc <= 5) {
        if (argc == 5 && !(wnd = FindWindowExA(wnd, nullptr, argv[4], nullptr)))
            return 3;
        RECT r{};
        GetClientRect(wnd, &r);
        MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
        std::string text = std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                           std::to_string(r.right) + " " + std::to_string(r.bottom) + " " +
                           (IsWindowVisible(wnd) ? "1" : "0");
        return WriteResult(out, text) ? 0 : 1;
    }
    if (verb == "winrect" && argc == 4) {
        RECT r{};
        GetWindowRect(wnd, &r);
        return WriteResult(out, std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                    std::to_string(r.right) + " " + std::to_string(r.bottom))
                   ? 0
                   : 1;
    }
    if (verb == "pid" && argc == 4) {
        DWORD pid = 0;
        GetWindowThreadProcessId(wnd, &pid);
        return WriteResult(out, std::to_string(pid)) ? 0 : 1;
    }
    if (verb == "key" && argc == 6) {
        BYTE key = static_cast<BYTE>(Number(argv[4]));
        keybd_event(key, 0, Number(argv[5]) ? 0 : KEYEVENTF_KEYUP, 0);
        return WriteResult(out, "1") ? 0 : 1;
    }
    if (verb == "text" && argc == 5) {
        std::string texts;
        for (HWND item = nullptr; (item = FindWindowExA(wnd, item, argv[4], nullptr));) {
            char caption[2048] = {};
            GetWindowTextA(item, caption, sizeof(caption));
            texts += std::string(caption) + "\n";
        }
        return WriteResult(out, texts) ? 0 : 1;
    }
    if (verb == "traydelete" && argc == 5) {
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof(data);
        data.hWnd = wnd;
        data.uID = static_cast<UINT>(Number(argv[4]));
        return WriteResult(out, Shell_NotifyIconA(NIM_DELETE, &data) ? "1" : "0") ? 0 : 1;
    }
    if (verb == "text") {
        char caption[512] = {};
        GetWindowTextA(wnd, caption, sizeof(caption));
        return WriteResult(out, caption) ? 0 : 1;
    }
    if (argc != 7)
        return 2;
    UINT message = static_cast<UINT>(Number(argv[4]));
    WPARAM wParam = static_cast<WPARAM>(Number(argv[5]));
    LPARAM lParam = static_cast<LPARAM>(Number(argv[6]));
    if (verb == "send") {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(wnd, message, wParam, lParam, SMTO_NORMAL, 5000, &result))
            return 1;
        return WriteResult(out, std::to_string(result)) ? 0 : 1;
    }
    if (verb == "post")
        return WriteResult(out, PostMessageA(wnd, message, wParam, lParam) ? "1" : "0") ? 0 : 1;
    return 2;
}
