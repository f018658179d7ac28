// The program: the hidden main window owns everything and runs until Exit or the end of the
// session.
#include <windows.h>
#include <objbase.h>

#include <exception>
#include <string>

#include "support/paths.h"
#include "support/texts.h"

#include "win32/code_page_win32.h"
#include "win32/file_system_win32.h"
#include "win32/main_window.h"
#include "win32/system_win32.h"
#include "win32/texts_win32.h"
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
    // A failure before the settings name a language is told in Windows' own; the program's
    // texts take over once it has read them.
    vellomar::ProgramPath = vellomar::win32::ModuleFileName();
    vellomar::win32::TWin32Texts startTexts;
    startTexts.Use(vellomar::ChooseLanguage(vellomar::win32::WindowsDisplayLanguages()));
    vellomar::AppTexts = &startTexts;
    std::string shown;
    try {
        vellomar::win32::TMainWindow main(instance);
        try {
            return main.Run();
        } catch (const std::exception& e) {
            shown = vellomar::ShownError(e);  // while the program's language is in force
        }
    } catch (const std::exception& e) {
        shown = vellomar::ShownError(e);
    }
    vellomar::AppTexts = nullptr;
    MessageBoxW(nullptr, vellomar::WideFromUtf8(shown).c_str(), L"Vellomar", MB_OK | MB_ICONERROR);
    return 1;
}
