// Finding the address field in an accessible tree: the first editable text, breadth first,
// never inside page content and within the walk's bounds.
#include <gtest/gtest.h>

#include <initializer_list>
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

// Chrome's shape: a tab strip of `tabs` tabs, the tool bar with the field, then the page. The
// field's node.
TAccessibleTree::TNode AddChromeShape(FakeTree& tree, int tabs) {
    TAccessibleTree::TNode strip = tree.Add(0, kRoleGrouping);
    for (int i = 0; i < tabs; ++i)
        tree.Add(strip, kRolePushButton);
    TAccessibleTree::TNode bar = tree.Add(0, kRoleToolBar);
    tree.Add(bar, kRolePushButton);
    TAccessibleTree::TNode field = tree.Add(tree.Add(bar, kRoleGrouping), kRoleText);
    tree.AddPage(tree.Add(0, kRolePane));
    return field;
}

TFieldPath Way(std::initializer_list<TFieldStep> steps) {
    TFieldPath path;
    for (const TFieldStep& step : steps)
        path.Steps[static_cast<size_t>(path.Length++)] = step;
    return path;
}

TEST(AddressField, TheWayToTheFieldInAnotherWindowIsTriedFirstAndHeldToTheRules) {
    FakeTree first;
    AddChromeShape(first, 3);
    TFieldPath learned;
    ASSERT_GE(FindAddressField(first, kTop, learned).Field, 0);
    ASSERT_EQ(learned.Length, 3);  // tool bar, group, field

    struct Case {
        const char* what;
        // Builds the window searched now; returns its field (-1: none).
        TAccessibleTree::TNode (*build)(FakeTree&);
        // The way tried first, when not the one learned from the first window.
        TFieldPath (*path)(const TFieldPath& learned);
        bool alongPath;
    };
    const Case cases[] = {
        {"the same shape", [](FakeTree& t) { return AddChromeShape(t, 3); }, nullptr, true},
        {"more tabs, off the way", [](FakeTree& t) { return AddChromeShape(t, 40); }, nullptr,
         true},
        {"a button before the tool bar",
         [](FakeTree& t) {
             t.Add(0, kRolePushButton);
             return AddChromeShape(t, 3);
         },
         nullptr, false},
        {"the page where the tool bar was: never entered",
         [](FakeTree& t) {
             t.Add(0, kRoleGrouping);
             TAccessibleTree::TNode page = t.Add(0, kRoleDocument);
             t.Add(t.Add(page, kRoleGrouping), kRoleText);
             TAccessibleTree::TNode bar = t.Add(0, kRoleToolBar);
             return t.Add(t.Add(bar, kRoleGrouping), kRoleText);
         },
         nullptr, false},
        {"a window node of the same role that is now the page's window",
         [](FakeTree& t) {
             t.Add(0, kRoleGrouping);
             TAccessibleTree::TNode pageWindow = t.Add(0, kRoleWindow, kPageWnd);
             t.Add(t.Add(pageWindow, kRoleGrouping), kRoleText);
             TAccessibleTree::TNode bar = t.Add(0, kRoleToolBar);
             return t.Add(t.Add(bar, kRoleGrouping), kRoleText);
         },
         [](const TFieldPath&) {
             return Way({{1, kRoleWindow}, {0, kRoleGrouping}, {0, kRoleText}});
         },
         false},
        {"a way that names a document",
         [](FakeTree& t) {
             TAccessibleTree::TNode page = t.Add(0, kRoleDocument);
             t.Add(t.Add(page, kRoleGrouping), kRoleText);
             return t.Add(t.Add(t.Add(0, kRoleToolBar), kRoleGrouping), kRoleText);
         },
         [](const TFieldPath&) {
             return Way({{0, kRoleDocument}, {0, kRoleGrouping}, {0, kRoleText}});
         },
         false},
        {"a way past the last child", [](FakeTree& t) { return AddChromeShape(t, 3); },
         [](const TFieldPath& l) {
             TFieldPath p = l;
             p.Steps[1].Index = 7;
             return p;
         },
         false},
        {"a way that ends in no text", [](FakeTree& t) { return AddChromeShape(t, 3); },
         [](const TFieldPath& l) {
             TFieldPath p = l;
             --p.Length;
             return p;
         },
         false},
        {"no way known yet", [](FakeTree& t) { return AddChromeShape(t, 3); },
         [](const TFieldPath&) { return TFieldPath{}; }, false},
        {"a window without a field keeps the way",
         [](FakeTree& t) {
             t.Add(t.Add(0, kRoleToolBar), kRolePushButton);
             t.AddPage(0);
             return TAccessibleTree::TNode{-1};
         },
         nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree tree;
        const TAccessibleTree::TNode field = c.build(tree);
        const TFieldPath tried = c.path ? c.path(learned) : learned;
        TFieldPath path = tried;
        const TFieldSearch found = FindAddressField(tree, kTop, path);
        EXPECT_EQ(found.Field, field);
        EXPECT_EQ(found.AlongPath, c.alongPath);
        EXPECT_EQ(tree.pageCalls, 0);
        EXPECT_LE(found.Visited, kFieldSearchNodes);
        if (c.alongPath) {
            EXPECT_EQ(found.Visited, path.Length + 1);
        }
        if (field < 0) {
            EXPECT_EQ(path.Length, tried.Length);
            continue;
        }
        // The way is now this window's: the next search of the same shape goes straight there.
        const TFieldSearch again = FindAddressField(tree, kTop, path);
        EXPECT_EQ(again.Field, field);
        EXPECT_TRUE(again.AlongPath);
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
