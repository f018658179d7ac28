#pragma once
// The Windows view of a list window: a sizeable tool window with the frame's button bar, its
// header and its owner-drawn list box. It decides nothing: every control event goes to the
// window's frame, and the controls show what the frame holds.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "lists/list_windows.h"
#include "win32/dpi_scale.h"

namespace vellomar::win32 {

class TWin32ListWindow {
public:
    // form: the portable list window (already FormCreate'd by the program). runEvent: runs an
    // event with the application's error report (pass-through of TProgram::RunEvent).
    // The window is created hidden here; it hooks the frame's repaint and date-text callbacks
    // and unhooks the repaint when it goes.
    TWin32ListWindow(HINSTANCE instance, TFormCloseIt& form,
                     std::function<void(const std::function<void()>&)> runEvent);
    ~TWin32ListWindow();
    TWin32ListWindow(const TWin32ListWindow&) = delete;
    TWin32ListWindow& operator=(const TWin32ListWindow&) = delete;

    // Shows the window, not modal, and brings it to the front.
    void Show();
    HWND Handle() const { return wnd_; }

private:
    enum class TDrag { None, Pressed, Dragging };

    static LRESULT CALLBACK WindowProc(HWND wnd, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    static LRESULT CALLBACK ListBoxProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR self) noexcept;
    static TWin32ListWindow* ListWindowOfListBox(HWND wnd);

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnListBoxMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Run(const std::function<void()>& event);

    void CreateControls();
    // Sizes, fonts and the frame's row height for the window's DPI, then the layout.
    void ApplyDpi();
    RECT ButtonRect(size_t index) const;
    // Caption, header and hints in the language in force.
    void ShowTexts();
    // The width of the widest hover text this window may show, in its font.
    int LongestLabelWidth() const;
    void Layout();
    void PaintPanels();
    void DrawRow(const DRAWITEMSTRUCT& item);
    void HeaderSectionResized(int section, int width, bool applied);

    // Frame to controls, and the user's selection back to the frame.
    void ShowFrame();
    void TakeSelection();
    void UpdateButtons();
    void UpdateGeometry();

    void Press(POINT p, WPARAM keys);
    void DragTo(POINT p);
    void Drop(POINT p);
    void EndDrag();

    HINSTANCE instance_;
    TFormCloseIt& form_;
    TFrameWinDescr& frame_;
    std::function<void(const std::function<void()>&)> runEvent_;

    HWND wnd_ = nullptr;
    TDpiLayout layout_;
    int panelTopHeight_ = 0;
    int headerHeight_ = 0;
    int lineHeight_ = 0;
    int longestLabel_ = 0;
    HWND buttons_[3] = {};
    HWND label_ = nullptr;
    HWND header_ = nullptr;
    HWND listBox_ = nullptr;
    HWND tooltip_ = nullptr;
    HCURSOR dragCursor_ = nullptr;

    std::string shownLabel_;
    // A row's text as it is drawn; kept, so that painting rows allocates nothing once it fits.
    std::u16string wideRow_;
    uint64_t shownRowsVersion_ = ~uint64_t{0};

    TDrag drag_ = TDrag::None;
    POINT pressPoint_{};
    // A press on a selected row is held back so that the selection can be dragged; it reaches
    // the list box when the button comes up without a drag.
    bool pressHeld_ = false;
    WPARAM pressKeys_ = 0;
};

}  // namespace vellomar::win32
