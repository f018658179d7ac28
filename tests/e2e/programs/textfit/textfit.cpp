// textfit OUT CLASS[|TITLE]
// Measures the controls of the first window of CLASS (with that caption) from inside the
// program that owns it: textfit_hook.dll, beside this program, is hooked into the window's
// thread and writes one line per control to OUT (see textfit_hook.cpp for the format).
// Exit code 0 when OUT was written, 3 when no such window exists, 2 for bad arguments, 1 when
// the measuring failed.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "../common/utf8_windows.h"

using vellomar::e2e::FindByName;
using vellomar::e2e::Utf8Arguments;

int main(int, char**) {
    std::vector<std::string> arguments = Utf8Arguments();
    std::vector<char*> pointers;
    for (std::string& arg : arguments)
        pointers.push_back(arg.data());
    const int argc = static_cast<int>(pointers.size());
    char** argv = pointers.data();
    if (argc != 3)
        return 2;
    std::string target = argv[2];
    HWND wnd = FindByName(nullptr, target);
    if (!wnd)
        return 3;
    char out[MAX_PATH];
    if (!GetFullPathNameA(argv[1], MAX_PATH, out, nullptr))
        return 2;
    DeleteFileA(out);

    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dll(self, length);
    dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "textfit_hook.dll";
    HMODULE module = LoadLibraryA(dll.c_str());
    if (!module)
        return 1;
    auto proc = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(module, "TextFitHookProc")));
    const DWORD thread = GetWindowThreadProcessId(wnd, nullptr);
    HHOOK hook = proc ? SetWindowsHookExA(WH_CALLWNDPROC, proc, module, thread) : nullptr;
    if (!hook)
        return 1;
    // The output's path travels as an atom: the message carries no pointers across processes.
    const ATOM atom = GlobalAddAtomA(out);
    DWORD_PTR result = 0;
    const UINT message = RegisterWindowMessageA("VellomarTextFitMeasure");
    const bool sent = SendMessageTimeoutA(wnd, message, atom, 0, SMTO_NORMAL, 20000, &result) != 0;
    UnhookWindowsHookEx(hook);
    GlobalDeleteAtom(atom);
    return sent && GetFileAttributesA(out) != INVALID_FILE_ATTRIBUTES ? 0 : 1;
}
