// The program: the hidden main window owns everything and runs until Exit or the end of the
// session.
#include <windows.h>
#include <objbase.h>

#include <exception>

#include "win32/code_page_win32.h"
#include "win32/file_system_win32.h"
#include "win32/main_window.h"
#include "win32/wide_text.h"

namespace {

// ShellExecuteEx (the About box's link) may hand the work to COM objects: the thread is a
// single-threaded apartment from the start, as its documentation asks.
struct TComApartment {
    HRESULT Result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~TComApartment() {
        if (SUCCEEDED(Result))
            CoUninitialize();
    }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    TComApartment com;
    vellomar::win32::TWin32FileSystem files;
    vellomar::FileSystem = &files;
    vellomar::win32::TWin32AnsiCodePage ansi;
    vellomar::AnsiCodePage = &ansi;
    try {
        vellomar::win32::TMainWindow main(instance);
        return main.Run();
    } catch (const std::exception& e) {
        MessageBoxW(nullptr, vellomar::WideFromUtf8(e.what()).c_str(), L"Vellomar",
                    MB_OK | MB_ICONERROR);
        return 1;
    }
}
