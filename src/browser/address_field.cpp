#include "browser/address_field.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vellomar {

TFieldSearch FindAddressField(TAccessibleTree& tree, HWnd root) {
    TFieldSearch search;
    // (node, depth) in the order found; the next one to look at is at `next`.
    std::vector<std::pair<TAccessibleTree::TNode, int32_t>> queue{{0, 0}};
    std::vector<TAccessibleTree::TNode> children;
    for (size_t next = 0; next < queue.size() && search.Visited < kFieldSearchNodes; ++next) {
        const auto [node, depth] = queue[next];
        int32_t role = 0;
        ++search.Visited;
        if (!tree.Role(node, role))
            continue;
        if (role == kRoleText) {
            search.Field = node;
            return search;
        }
        if (role == kRoleDocument || depth >= kFieldSearchDepth ||
            std::find(std::begin(kLeafRoles), std::end(kLeafRoles), role) != std::end(kLeafRoles))
            continue;
        if (node != 0 && (role == kRoleWindow || role == kRoleClient)) {
            const HWnd wnd = tree.WindowOf(node);
            if (wnd != 0 && wnd != root)
                continue;
        }
        children.clear();
        if (!tree.Children(node, children))
            continue;
        for (TAccessibleTree::TNode child : children) {
            if (queue.size() >= static_cast<size_t>(kFieldSearchNodes))
                break;
            queue.emplace_back(child, depth + 1);
        }
    }
    return search;
}

}  // namespace vellomar
