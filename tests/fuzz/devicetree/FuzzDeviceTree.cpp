// Feeds arbitrary bytes to the device-tree description reader. Besides not crashing, what it
// accepts must be a tree within the bounds, and must write back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/devices/DescribedDeviceTree.h"
#include "platform/devices/DeviceDescription.h"

using namespace brisquel::devices;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::optional<std::vector<DeviceNode>> nodes = ParseDeviceDescription(text);
    auto tree = DescribedDeviceTree::FromText(text);
    if (!nodes) {
        if (!tree->Nodes().empty() || tree->Error().empty()) std::abort();
        return 0;
    }
    if (nodes->size() > kMaxNodes || !CheckTree(*nodes) || tree->Nodes() != *nodes) std::abort();
    for (const auto& node : *nodes) {
        if (node.id.size() > kMaxIdBytes) std::abort();
        if (tree->Leaves(node.id).size() > kMaxLeaves) std::abort();
        if (!node.parentId.empty() && tree->Parent(node.id) == nullptr) std::abort();
    }
    std::optional<std::string> written = WriteDeviceDescription(*nodes);
    if (!written) std::abort();
    std::optional<std::vector<DeviceNode>> again = ParseDeviceDescription(*written);
    if (!again || *again != *nodes) std::abort();
    return 0;
}
