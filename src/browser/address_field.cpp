#include "browser/address_field.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vellomar {

bool TAccessibleTree::Child(TNode node, int32_t index, TNode& child) {
    std::vector<TNode> children;
    if (index < 0 || !Children(node, children) || static_cast<size_t>(index) >= children.size())
        return false;
    child = children[static_cast<size_t>(index)];
    return true;
}

namespace {

// Whether the walk goes below node, of role, depth levels below the root.
bool MayGoBelow(TAccessibleTree& tree, HWnd root, TAccessibleTree::TNode node, int32_t role,
                int32_t depth) {
    if (role == kRoleDocument || depth >= kFieldSearchDepth ||
        std::find(std::begin(kLeafRoles), std::end(kLeafRoles), role) != std::end(kLeafRoles))
        return false;
    if (node != 0 && (role == kRoleWindow || role == kRoleClient)) {
        const HWnd wnd = tree.WindowOf(node);
        if (wnd != 0 && wnd != root)
            return false;
    }
    return true;
}

// visited: the nodes asked already, which count against the bound.
TFieldSearch Walk(TAccessibleTree& tree, HWnd root, TFieldPath* path, int32_t visited) {
    TFieldSearch search;
    search.Visited = visited;
    struct TEntry {
        TAccessibleTree::TNode Node;
        int32_t Depth;
        int32_t Parent;  // its parent's place in the queue; -1 for the root
        int32_t Index;   // its place among its parent's children
        int32_t Role;
    };
    // In the order found; the next one to look at is at `next`.
    std::vector<TEntry> queue{{0, 0, -1, 0, 0}};
    std::vector<TAccessibleTree::TNode> children;
    for (size_t next = 0; next < queue.size() && search.Visited < kFieldSearchNodes; ++next) {
        const TEntry entry = queue[next];
        int32_t role = 0;
        ++search.Visited;
        if (!tree.Role(entry.Node, role))
            continue;
        queue[next].Role = role;
        if (role == kRoleText) {
            search.Field = entry.Node;
            if (path) {
                // Its depth is at most kFieldSearchDepth: only nodes above it have children.
                path->Length = entry.Depth;
                for (TEntry at = queue[next]; at.Parent >= 0;
                     at = queue[static_cast<size_t>(at.Parent)])
                    path->Steps[static_cast<size_t>(at.Depth - 1)] = {at.Index, at.Role};
            }
            return search;
        }
        if (!MayGoBelow(tree, root, entry.Node, role, entry.Depth))
            continue;
        children.clear();
        if (!tree.Children(entry.Node, children))
            continue;
        for (size_t i = 0; i < children.size(); ++i) {
            if (queue.size() >= static_cast<size_t>(kFieldSearchNodes))
                break;
            queue.push_back({children[i], entry.Depth + 1, static_cast<int32_t>(next),
                             static_cast<int32_t>(i), 0});
        }
    }
    return search;
}

// Down path from the root: the field it ends in, or none as soon as a node differs from what
// path says of it or the walk would not go below it.
TFieldSearch Follow(TAccessibleTree& tree, HWnd root, const TFieldPath& path) {
    TFieldSearch search;
    if (path.Length <= 0 || path.Length > kFieldSearchDepth)
        return search;
    TAccessibleTree::TNode node = 0;
    int32_t role = 0;
    ++search.Visited;
    if (!tree.Role(node, role))
        return search;
    for (int32_t depth = 0; depth < path.Length; ++depth) {
        const TFieldStep& step = path.Steps[static_cast<size_t>(depth)];
        if (role == kRoleText || !MayGoBelow(tree, root, node, role, depth) ||
            !tree.Child(node, step.Index, node))
            return search;
        ++search.Visited;
        if (!tree.Role(node, role) || role != step.Role)
            return search;
    }
    if (role == kRoleText) {
        search.Field = node;
        search.AlongPath = true;
    }
    return search;
}

}  // namespace

TFieldSearch FindAddressField(TAccessibleTree& tree, HWnd root) {
    return Walk(tree, root, nullptr, 0);
}

TFieldSearch FindAddressField(TAccessibleTree& tree, HWnd root, TFieldPath& path) {
    const TFieldSearch along = Follow(tree, root, path);
    if (along.Field >= 0)
        return along;
    TFieldPath found;
    TFieldSearch search = Walk(tree, root, &found, along.Visited);
    if (search.Field >= 0)
        path = found;
    return search;
}

}  // namespace vellomar
