#pragma once

#include "platform/devices/DeviceNode.h"

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::devices {

// Bounds of every tree, whatever its source.
inline constexpr std::size_t kMaxNodes = 1024;
inline constexpr std::size_t kMaxLeaves = 128;  // leaves one Leaves() call gives at most
inline constexpr std::size_t kMaxIdBytes = 512;
inline constexpr std::size_t kMaxValueBytes = 1024;  // any other text of a node, each argument of a command

// Whether one node can stand in a tree: an id of 1 to kMaxIdBytes bytes without control
// characters, ']' or blanks at either end; no text longer than kMaxValueBytes
// and no control characters anywhere. False with the reason in `error`.
bool CheckNode(const DeviceNode& node, std::string* error = nullptr);

// Whether the nodes form a tree: every node passes CheckNode, ids are unique, every parent
// comes before its children (which also rules out cycles), at most kMaxNodes nodes.
bool CheckTree(std::span<const DeviceNode> nodes, std::string* error = nullptr);

// A snapshot of the devices of the machine (or of a description of one). The nodes never
// change after the tree is made; to see devices come and go, make a new tree.
//
// Queries are const and may run on several threads at once; Reset belongs to one thread.
class DeviceTree {
public:
    virtual ~DeviceTree() = default;
    DeviceTree(const DeviceTree&) = delete;
    DeviceTree& operator=(const DeviceTree&) = delete;

    // Every node, each parent before its children.
    const std::vector<DeviceNode>& Nodes() const { return nodes_; }
    const DeviceNode* Find(std::string_view id) const;
    // The node above `id`; nullptr for a root or an unknown id.
    const DeviceNode* Parent(std::string_view id) const;
    // The nodes right below `id`, in tree order.
    std::vector<const DeviceNode*> Children(std::string_view id) const;
    // The nodes below `id` that have no children, depth first with a node's children before
    // its next sibling; at most `maxLeaves` (the first ones in that order). A node without
    // children has no leaves below it.
    std::vector<const DeviceNode*> Leaves(std::string_view id, std::size_t maxLeaves = kMaxLeaves) const;
    // The nodes of one subsystem ("tty", "usbmisc", ...), in tree order.
    std::vector<const DeviceNode*> BySubsystem(std::string_view subsystem) const;
    // The node itself when it is a USB device, else the nearest USB device above it; nullptr
    // when there is none.
    const DeviceNode* UsbDeviceAbove(std::string_view id) const;

    // Restarts exactly the device `id` names (see each source for what that does). False
    // with the reason in `error` when the id is unknown or the restart failed.
    virtual bool Reset(std::string_view id, std::string* error = nullptr) = 0;

    // Why the tree is empty or incomplete; empty when the source was read whole.
    const std::string& Error() const { return error_; }
    // What was read but left aside (unknown keys, devices beyond the bounds).
    const std::vector<std::string>& Warnings() const { return warnings_; }

protected:
    DeviceTree() = default;
    // Takes the nodes when CheckTree accepts them; otherwise the tree stays empty and Error()
    // holds the reason. Never leaves part of the nodes.
    bool Assign(std::vector<DeviceNode> nodes);
    void SetError(std::string error) { error_ = std::move(error); }
    void AddWarning(std::string warning) { warnings_.push_back(std::move(warning)); }

private:
    const std::size_t* IndexOf(std::string_view id) const;

    std::vector<DeviceNode> nodes_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::vector<std::size_t> parent_;  // npos for roots
    std::vector<std::vector<std::size_t>> children_;
    std::string error_;
    std::vector<std::string> warnings_;
};

}  // namespace brisquel::devices
