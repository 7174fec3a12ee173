/*
 * Checks a list of device nodes and, once it is accepted, builds the lookup tables that the
 * queries run on. Assign calls CheckTree, which calls CheckNode for the nodes in turn, and stores
 * nothing unless the whole list passes. The tables hold positions in nodes_, so the four
 * containers must be filled and cleared together. Queries turn an id into a position through
 * IndexOf and give back pointers into nodes_, which hold only while the tree lives and is not
 * assigned again.
 */
#include "platform/devices/DeviceTree.h"

#include <set>
#include <utility>

namespace brisquel::devices {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool HasControl(std::string_view text) {
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and count as below 0x20; the
        // cast lets UTF-8 text through.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) return true;
    }
    return false;
}

bool Fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
}

bool CheckText(std::string_view what, std::string_view text, std::string* error) {
    if (text.size() > kMaxValueBytes)
        return Fail(error,
                    std::string(what) + " is longer than " + std::to_string(kMaxValueBytes) + " bytes");
    if (HasControl(text)) return Fail(error, std::string(what) + " holds a control character");
    return true;
}

}  // namespace

bool CheckNode(const DeviceNode& node, std::string* error) {
    const std::string& id = node.id;
    if (id.empty()) return Fail(error, "a node has an empty id");
    if (id.size() > kMaxIdBytes)
        return Fail(error, "the id \"" + id.substr(0, 64) + "...\" is longer than " +
                               std::to_string(kMaxIdBytes) + " bytes");
    // front() and back() need a non-empty id, which the first check ensures. ']' is barred because
    // it closes the section header that carries the id in a description file.
    if (HasControl(id) || id.find(']') != std::string::npos || id.front() == ' ' || id.back() == ' ')
        return Fail(error, "the id \"" + id + "\" holds a control character, ']' or outer blanks");
    std::string where = "node \"" + id + "\": ";
    std::string reason;
    const std::pair<const char*, const std::string*> texts[] = {{"parent", &node.parentId},
                                                                {"subsystem", &node.subsystem},
                                                                {"devtype", &node.devtype},
                                                                {"devnode", &node.devnode}};
    for (const auto& [name, text] : texts)
        if (!CheckText(name, *text, &reason)) return Fail(error, where + reason);
    // The name is checked before it serves as the label for its value, so a bad name never gets
    // into the message.
    for (const auto& [name, value] : node.properties)
        if (!CheckText("property name", name, &reason) || !CheckText(name, value, &reason))
            return Fail(error, where + reason);
    for (const auto& argument : node.resetCommand)
        if (!CheckText("an argument of the reset command", argument, &reason))
            return Fail(error, where + reason);
    return true;
}

bool CheckTree(std::span<const DeviceNode> nodes, std::string* error) {
    if (nodes.size() > kMaxNodes)
        return Fail(error, "more than " + std::to_string(kMaxNodes) + " nodes (" +
                               std::to_string(nodes.size()) + ")");
    // `seen` holds the ids up to the current node and `all` holds the whole list; the difference
    // tells a parent that comes too late from one that does not exist. Both hold views of the
    // nodes' own ids, so nothing is copied.
    std::set<std::string_view> seen;
    std::set<std::string_view> all;
    for (const auto& node : nodes) all.insert(node.id);
    for (const auto& node : nodes) {
        if (!CheckNode(node, error)) return false;
        if (!seen.insert(node.id).second) return Fail(error, "the id \"" + node.id + "\" is used twice");
        if (node.parentId.empty()) continue;
        // The node's own id is already in `seen`, so without this test a node that names itself as
        // parent would pass the next one.
        if (node.parentId == node.id) return Fail(error, "node \"" + node.id + "\" is its own parent");
        if (seen.contains(node.parentId)) continue;
        if (all.contains(node.parentId))
            return Fail(error, "node \"" + node.id + "\" comes before its parent \"" + node.parentId + "\"");
        return Fail(error, "node \"" + node.id + "\" names an unknown parent \"" + node.parentId + "\"");
    }
    return true;
}

bool DeviceTree::Assign(std::vector<DeviceNode> nodes) {
    std::string reason;
    // The old contents go before the check, so a refused list leaves an empty tree and not the
    // previous one.
    nodes_.clear();
    index_.clear();
    parent_.clear();
    children_.clear();
    if (!CheckTree(nodes, &reason)) {
        error_ = std::move(reason);
        return false;
    }
    nodes_ = std::move(nodes);
    parent_.assign(nodes_.size(), kNone);
    children_.resize(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        index_.emplace(nodes_[i].id, i);
        if (nodes_[i].parentId.empty()) continue;
        // The lookup cannot miss: CheckTree has made sure that the parent stands earlier in the
        // list, so an earlier turn of this loop has indexed it.
        std::size_t parent = index_.find(nodes_[i].parentId)->second;
        parent_[i] = parent;
        children_[parent].push_back(i);
    }
    return true;
}

// Gives a pointer because 0 is a valid position; nullptr alone means that the id is unknown.
const std::size_t* DeviceTree::IndexOf(std::string_view id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &it->second;
}

const DeviceNode* DeviceTree::Find(std::string_view id) const {
    const std::size_t* i = IndexOf(id);
    return i == nullptr ? nullptr : &nodes_[*i];
}

const DeviceNode* DeviceTree::Parent(std::string_view id) const {
    const std::size_t* i = IndexOf(id);
    if (i == nullptr || parent_[*i] == kNone) return nullptr;
    return &nodes_[parent_[*i]];
}

std::vector<const DeviceNode*> DeviceTree::Children(std::string_view id) const {
    std::vector<const DeviceNode*> out;
    if (const std::size_t* i = IndexOf(id))
        for (std::size_t child : children_[*i]) out.push_back(&nodes_[child]);
    return out;
}

std::vector<const DeviceNode*> DeviceTree::Leaves(std::string_view id, std::size_t maxLeaves) const {
    std::vector<const DeviceNode*> out;
    const std::size_t* start = IndexOf(id);
    if (start == nullptr) return out;
    // A stack of pending nodes, children pushed in reverse so the first child comes out first.
    std::vector<std::size_t> pending(children_[*start].rbegin(), children_[*start].rend());
    // Example: the start has children b and c, and b has d and e. The stack goes from c, b to c,
    // e, d, so the leaves come out as d, e, c; with maxLeaves 2 the walk stops after e.
    while (!pending.empty() && out.size() < maxLeaves) {
        std::size_t node = pending.back();
        pending.pop_back();
        const auto& below = children_[node];
        if (below.empty())
            out.push_back(&nodes_[node]);
        else
            pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return out;
}

std::vector<const DeviceNode*> DeviceTree::BySubsystem(std::string_view subsystem) const {
    std::vector<const DeviceNode*> out;
    for (const auto& node : nodes_)
        if (node.subsystem == subsystem) out.push_back(&node);
    return out;
}

const DeviceNode* DeviceTree::UsbDeviceAbove(std::string_view id) const {
    const std::size_t* i = IndexOf(id);
    if (i == nullptr) return nullptr;
    // Parents come before children, so the walk ends within the tree's size.
    for (std::size_t at = *i; at != kNone; at = parent_[at])
        if (nodes_[at].IsUsbDevice()) return &nodes_[at];
    return nullptr;
}

}  // namespace brisquel::devices
