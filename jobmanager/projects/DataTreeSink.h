#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brisquel::jobmanager {

// Receives the folders and files of a data tree section as the reader meets them, in file
// order. Nodes are the receiver's own handles (tree item ids, device-library tree nodes).
class DataTreeSink {
public:
    using Node = std::uintptr_t;

    virtual ~DataTreeSink() = default;

    // The new folder's node, or nothing to stop the reading with a failure.
    virtual std::optional<Node> AddFolder(Node parent, std::string_view name) = 0;
    // False stops the reading with a failure.
    virtual bool AddFile(Node parent, std::string_view name, std::string_view path) = 0;
};

}  // namespace brisquel::jobmanager
