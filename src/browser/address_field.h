#pragma once
// Finding the address field in a browser window's accessible tree (MSAA): the rules of the walk,
// apart from the interface that carries it out, so that they are tested without a browser.
//
// The walk stays in the browser's own interface. Page content is never entered: not a document
// (the browser would switch on its full accessibility support for the page, which costs the
// user memory and speed), nor a child window of the window (where browsers draw their pages).
// The field is not known by its name, which the browser translates, but by its role.
#include <array>
#include <cstdint>
#include <vector>

#include "browser/desktop.h"

namespace vellomar {

// Roles and states of the accessibility interface (the values of its headers).
constexpr int32_t kRoleWindow = 0x09;
constexpr int32_t kRoleClient = 0x0A;
constexpr int32_t kRoleDocument = 0x0F;
constexpr int32_t kRoleText = 0x2A;  // editable text
// Roles that hold no address field below them: the walk asks them for no children.
constexpr int32_t kLeafRoles[] = {
    0x1E,  // link
    0x28,  // graphic
    0x29,  // static text
    0x2B,  // push button
    0x2C,  // check button
    0x2D,  // radio button
    0x25,  // page tab
    0x22,  // list item
    0x0C,  // menu item
    0x15,  // separator
};
constexpr uint32_t kStateFocused = 0x00000004;
constexpr uint32_t kStateReadOnly = 0x00000040;

// Bounds of the walk: deeper than any browser's tool bar, and enough nodes for the largest
// interface part we have seen before its page.
constexpr int32_t kFieldSearchDepth = 12;
constexpr int32_t kFieldSearchNodes = 500;

// One window's accessible tree as the walk sees it. Nodes are numbers the tree hands out; the
// root (the window's client object) is 0.
class TAccessibleTree {
public:
    using TNode = int32_t;
    virtual ~TAccessibleTree() = default;
    // False when the node does not answer.
    virtual bool Role(TNode node, int32_t& role) = 0;
    virtual bool State(TNode node, uint32_t& state) = 0;
    // The window the node stands for; 0 when it tells none. Asked only of window and client
    // nodes below the root.
    virtual HWnd WindowOf(TNode node) = 0;
    // Appends the node's children; false when they cannot be read.
    virtual bool Children(TNode node, std::vector<TNode>& out) = 0;
    // The node's child at index (from 0); false when it has none there. A tree may hand out a
    // child without asking how many there are: one past the last then fails to tell its role.
    virtual bool Child(TNode node, int32_t index, TNode& child);
};

struct TFieldSearch {
    TAccessibleTree::TNode Field = -1;  // the address field; -1 when none was found
    int32_t Visited = 0;                // nodes whose role was asked
    bool AlongPath = false;             // found where the field was in an earlier window
};

// The way from the root down to a field: at each level, the node's place among its parent's
// children (from 0) and its role. Of fixed size, as deep as the walk goes.
struct TFieldStep {
    int32_t Index = 0;
    int32_t Role = 0;
};
struct TFieldPath {
    std::array<TFieldStep, kFieldSearchDepth> Steps{};
    int32_t Length = 0;  // 0: no way known
};

// Breadth first from the root, at most kFieldSearchDepth levels below it and kFieldSearchNodes
// nodes: the first editable text. A document is not entered, nor a window or client node that
// stands for another window than root (a child window of the browser); leaf roles are not asked
// for children.
TFieldSearch FindAddressField(TAccessibleTree& tree, HWnd root);

// The same, tried first along path, the way to the field in another window of the same browser:
// the same program builds the same tree, and the walk costs a call into the browser per node.
// Every node on the way must have the role it had there and is held to the rules of the walk;
// where one differs, the whole walk follows. path becomes the way to the field found, and stays
// as it was when none is found (a window without one says nothing of the others).
TFieldSearch FindAddressField(TAccessibleTree& tree, HWnd root, TFieldPath& path);

}  // namespace vellomar
