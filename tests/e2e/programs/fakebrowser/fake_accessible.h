#pragma once
// The accessible trees (MSAA) of the fake browser's windows of today's browsers, shaped like
// each browser's: the browser's own interface with its address field, and a page part (a
// document with many descendants, and a child window) where every call that arrives is told,
// since a reader must never reach it.
#include <windows.h>
#include <oleacc.h>

#include <functional>
#include <string>

struct TAccessibleSpec {
    std::string Shape;         // chrome, firefox or app (no address field)
    std::string Names = "en";  // en, de or fr: the browser's language
    bool ReadOnly = false;     // a pop-up's address field
    bool Focused = false;      // the field has the keyboard focus
    int InterfaceNodes = 60;   // about this many nodes in the browser's own interface
    int PageNodes = 200;       // and this many in the page
};

// The client object of a window: what WM_GETOBJECT with OBJID_CLIENT is answered with. value
// gives the address field's value when asked; pageCall is told of every call into the page
// part, by the method's name. The objects live as long as the process.
IAccessible* BuildAccessibleTree(const TAccessibleSpec& spec, HWND window, HWND pageWindow,
                                 std::function<std::string()> value,
                                 std::function<void(const char*)> pageCall);

// The window class of the page's child window for a shape.
const char* PageWindowClass(const std::string& shape);
