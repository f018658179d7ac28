// The program: the platform's parts, then the program's object graph in its start-up order.
// For now it ends once started.
#include <windows.h>

#include <exception>
#include <memory>

#include "monitor/program.h"
#include "win32/desktop_win32.h"
#include "win32/registry_win32.h"
#include "win32/system_win32.h"
#include "win32/tray_win32.h"
#include "win32/version_win32.h"
#include "win32/win_descr_dialog.h"

namespace vellomar::win32 {
namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
const char kMainClass[] = "TFormBrantor";

void ShowErrorBox(const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), "Vellomar", MB_OK | MB_ICONERROR);
}

// The hidden main window: no taskbar button, no place in the task switcher.
HWND CreateMainWindow(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = kMainClass;
    RegisterClassExA(&wc);
    return CreateWindowExA(WS_EX_TOOLWINDOW, kMainClass, "FormBrantor", WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, instance, nullptr);
}

int Run(HINSTANCE instance) {
    HWND mainWnd = CreateMainWindow(instance);
    TWin32Desktop desktop;
    TWin32Registry registry;
    TWin32Clock clock;
    TWin32VersionReader versionReader;
    TWin32TrayIcon tray(instance, mainWnd, kTrayMessage);
    TWin32Mutex mutex;
    TWin32FormWinDescr dialog(instance);
    TPlatform platform{desktop,
                       registry,
                       clock,
                       versionReader,
                       tray,
                       mutex,
                       dialog,
                       ModuleFileName(),
                       ShowErrorBox,
                       LocaleDateSeparator(),
                       LocaleTimeSeparator()};
    { TProgram program(platform); }
    DestroyWindow(mainWnd);
    return 0;
}

}  // namespace
}  // namespace vellomar::win32

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    try {
        return vellomar::win32::Run(instance);
    } catch (const std::exception& e) {
        vellomar::win32::ShowErrorBox(e.what());
        return 1;
    }
}
