#pragma once
// The flat buttons of a list window's top panel: a glyph, a raised edge under the pointer, a
// lowered one while pressed. They never take the focus; a click is a BN_CLICKED to the parent.
#include <windows.h>

namespace vellomar::win32 {

inline constexpr char kSpeedButtonClass[] = "VellomarSpeedButton";

// A button's control id picks its glyph: a plus, a pencil or a cross.
enum : int { kSpeedGlyphAdd = 3101, kSpeedGlyphEdit, kSpeedGlyphDelete };

// The window procedure of kSpeedButtonClass.
LRESULT CALLBACK SpeedButtonProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

}  // namespace vellomar::win32
