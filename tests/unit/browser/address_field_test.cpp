// Finding the address field in an accessible tree: the first editable text, breadth first,
// never inside page content and within the walk's bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/address_field.h"

namespace vellomar {
namespace {

constexpr int32_t kRoleToolBar = 0x16;
constexpr int32_t kRoleGrouping = 0x14;
constexpr int32_t kRolePushButton = 0x2B;
constexpr int32_t kRolePane = 0x10;
constexpr HWnd kTop = 0x100;
constexpr HWnd kPageWnd = 0x200;

// A tree of our own that counts every call reaching page content: what is below a document or
// below the node of a child window, and asking either of them for its children.
struct FakeTree : TAccessibleTree {
    struct Node {
        int32_t role;
        HWnd wnd = 0;
        std::vector<TNode> children;
        bool page = false;  // page content: a call here is a fault
    };
    std::vector<Node> nodes{{kRoleClient, kTop, {}, false}};
    int pageCalls = 0;
    bool failRoot = false;

    TNode Add(TNode parent, int32_t role, HWnd wnd = 0) {
        nodes.push_back({role, wnd, {}, Enters(parent)});
        const TNode node = static_cast<TNode>(nodes.size() - 1);
        nodes[static_cast<size_t>(parent)].children.push_back(node);
        return node;
    }
    // A document with many descendants.
    TNode AddPage(TNode parent, int32_t role = kRoleDocument, HWnd wnd = 0) {
        TNode page = Add(parent, role, wnd);
        for (int i = 0; i < 20; ++i) {
            TNode div = Add(page, kRoleGrouping);
            Add(div, kRoleText);  // a text box of the page
        }
        return page;
    }
    // Whether going below node enters page content.
    bool Enters(TNode node) const {
        const Node& n = nodes[static_cast<size_t>(node)];
        return n.page || n.role == kRoleDocument || (n.wnd != 0 && n.wnd != kTop);
    }
    void Touch(TNode node) {
        if (nodes[static_cast<size_t>(node)].page)
            ++pageCalls;
    }
    bool Role(TNode node, int32_t& role) override {
        Touch(node);
        if (node == 0 && failRoot)
            return false;
        role = nodes[static_cast<size_t>(node)].role;
        return true;
    }
    bool State(TNode node, uint32_t& state) override {
        Touch(node);
        state = 0;
        return true;
    }
    HWnd WindowOf(TNode node) override {
        Touch(node);
        return nodes[static_cast<size_t>(node)].wnd;
    }
    bool Children(TNode node, std::vector<TNode>& out) override {
        Touch(node);
        if (Enters(node))
            ++pageCalls;
        const auto& children = nodes[static_cast<size_t>(node)].children;
        out.insert(out.end(), children.begin(), children.end());
        return true;
    }
};

TEST(AddressField, TheFirstEditableTextOfTheBrowsersOwnInterfaceIsTheField) {
    // Chrome's shape: tab strip, tool bar with buttons and the field, then the page.
    FakeTree chrome;
    TAccessibleTree::TNode tabs = chrome.Add(0, kRoleGrouping);
    for (int i = 0; i < 5; ++i)
        chrome.Add(tabs, kRolePushButton);
    TAccessibleTree::TNode bar = chrome.Add(0, kRoleToolBar);
    chrome.Add(bar, kRolePushButton);
    TAccessibleTree::TNode group = chrome.Add(bar, kRoleGrouping);
    TAccessibleTree::TNode field = chrome.Add(group, kRoleText);
    chrome.Add(chrome.Add(bar, kRoleGrouping), kRoleText);  // a later one: not the first
    chrome.AddPage(0);
    TFieldSearch found = FindAddressField(chrome, kTop);
    EXPECT_EQ(found.Field, field);
    EXPECT_EQ(chrome.pageCalls, 0);

    // Firefox's shape: the page and a child window come first, the field sits deeper.
    FakeTree firefox;
    firefox.AddPage(0);
    firefox.AddPage(firefox.Add(0, kRolePane), kRoleWindow, kPageWnd);
    firefox.AddPage(0, kRoleClient, kPageWnd);
    TAccessibleTree::TNode node = 0;
    for (int level = 0; level < 6; ++level)
        node = firefox.Add(node, kRoleToolBar);
    field = firefox.Add(node, kRoleText);
    found = FindAddressField(firefox, kTop);
    EXPECT_EQ(found.Field, field);
    EXPECT_EQ(firefox.pageCalls, 0);
}

TEST(AddressField, NoFieldOutsideThePageOrWithinTheBoundsIsNoField) {
    struct Case {
        const char* what;
        int depth;     // levels of grouping above the field; -1: no field outside the page
        int siblings;  // buttons beside the path, at the top
        bool found;
    };
    const Case cases[] = {
        {"an app window: a page and buttons only", -1, 3, false},
        {"the field at the deepest level walked", kFieldSearchDepth - 1, 0, true},
        {"the field below the deepest level walked", kFieldSearchDepth, 0, false},
        {"the field behind more nodes than are walked", 1, kFieldSearchNodes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree tree;
        for (int i = 0; i < c.siblings; ++i)
            tree.Add(0, kRolePushButton);
        tree.AddPage(0);
        TAccessibleTree::TNode field = -1;
        if (c.depth >= 0) {
            TAccessibleTree::TNode node = 0;
            for (int level = 0; level < c.depth; ++level)
                node = tree.Add(node, kRoleGrouping);
            field = tree.Add(node, kRoleText);
        }
        TFieldSearch found = FindAddressField(tree, kTop);
        EXPECT_EQ(found.Field, c.found ? field : -1);
        EXPECT_LE(found.Visited, kFieldSearchNodes);
        EXPECT_EQ(tree.pageCalls, 0);
    }
}

TEST(AddressField, ARootThatDoesNotAnswerHasNoField) {
    FakeTree tree;
    tree.failRoot = true;
    tree.Add(0, kRoleText);
    EXPECT_EQ(FindAddressField(tree, kTop).Field, -1);
}

}  // namespace
}  // namespace vellomar
