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

namespace {

// The arguments in UTF-8, whatever code page the command line came in: this program's A
// functions take UTF-8 (its manifest), so that a caption in any language finds its window.
std::vector<std::string> Utf8Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 0 ? static_cast<size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        arg.resize(arg.size() - 1);
        args.push_back(arg);
    }
    LocalFree(wide);
    return args;
}

// The window of class CLASS or CLASS|CAPTION under parent (null: the top level), looked up
// through the wide function: the A one reads the caption in the locale's code page.
HWND FindByName(HWND parent, const std::string& target) {
    auto wide = [](const std::string& text) {
        std::wstring out(text.size() + 1, L'\0');
        const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          out.data(), static_cast<int>(out.size()));
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    };
    const size_t bar = target.find('|');
    const std::wstring cls = wide(target.substr(0, bar));
    if (bar == std::string::npos)
        return FindWindowExW(parent, nullptr, cls.c_str(), nullptr);
    return FindWindowExW(parent, nullptr, cls.c_str(), wide(target.substr(bar + 1)).c_str());
}

}  // namespace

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
