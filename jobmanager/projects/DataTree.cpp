/*
 * Keeps a disc's folders and files in one table indexed by item id, where parent and children
 * refer to each other by position. An addition appends an item and links its id into the parent; a
 * removal unlinks it but leaves its slot, so other ids hold until Clear rebuilds the table. The
 * byte total is adjusted as files come and go instead of being summed on request.
 */
#include "jobmanager/projects/DataTree.h"

#include "jobmanager/fileio/FileText.h"

#include <algorithm>
#include <system_error>

namespace brisquel::jobmanager {

DataTree::DataTree() {
    Clear();
}

void DataTree::Clear() {
    items_.clear();
    Item root;
    root.text = kDefaultRootText;
    // The root has to be the first item pushed, as kRoot is index 0.
    items_.push_back(std::move(root));
    totalBytes_ = 0;
}

bool DataTree::SetRootText(std::string_view text) {
    if (HasLineBreak(text)) return false;
    items_[kRoot].text = text;
    return true;
}

std::optional<DataTree::ItemId> DataTree::AddFolder(ItemId parent, std::string_view name) {
    if (!IsFolder(parent) || HasLineBreak(name)) return std::nullopt;
    // The size before the push becomes the id: with three items in the table, the new one gets 3.
    ItemId id = items_.size();
    items_.push_back(Item{std::string(name), false, {}, 0, parent, {}, false});
    // Indexed afresh after the push, because push_back may move the table and invalidate a
    // reference taken earlier.
    items_[parent].children.push_back(id);
    return id;
}

std::optional<DataTree::ItemId> DataTree::AddFile(ItemId parent, std::string_view name,
                                                  std::string_view path) {
    if (!IsFolder(parent) || HasLineBreak(name) || HasLineBreak(path)) return std::nullopt;
    ItemId id = items_.size();
    std::uint64_t bytes = CountedFileSize(std::filesystem::path(std::string(path)));
    items_.push_back(Item{std::string(name), true, std::string(path), bytes, parent, {}, false});
    items_[parent].children.push_back(id);
    totalBytes_ += bytes;
    return id;
}

bool DataTree::Remove(ItemId id) {
    if (id == kRoot || !Exists(id)) return false;
    // Only the top item is unlinked; the child lists below it vanish when their slots are reset.
    auto& siblings = items_[items_[id].parent].children;
    std::erase(siblings, id);
    // Deep trees go without recursion: an explicit stack of the items still to take out.
    std::vector<ItemId> pending{id};
    while (!pending.empty()) {
        const ItemId next = pending.back();
        pending.pop_back();
        Item& item = items_[next];
        totalBytes_ -= item.countedBytes;
        // Children are queued before the reset, which discards the list.
        pending.insert(pending.end(), item.children.begin(), item.children.end());
        item = Item{};
        item.removed = true;
    }
    return true;
}

bool DataTree::Rename(ItemId id, std::string_view text) {
    if (!Exists(id) || HasLineBreak(text)) return false;
    items_[id].text = text;
    return true;
}

bool DataTree::ChildExists(ItemId parent, std::string_view text) const {
    if (!Exists(parent)) return false;
    for (ItemId child : items_[parent].children)
        if (items_[child].text == text) return true;
    return false;
}

void DataTree::SortChildren(ItemId parent, const std::function<bool(const Item&, const Item&)>& less) {
    if (!Exists(parent)) return;
    auto& children = items_[parent].children;
    std::stable_sort(children.begin(), children.end(),
                     [&](ItemId a, ItemId b) { return less(items_[a], items_[b]); });
}

std::uint64_t CountedFileSize(const std::filesystem::path& path) {
    constexpr std::uint64_t kSector = 2048;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
    std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return 0;
    // Adding 2047 before dividing rounds up: 1 byte counts as 2048, 2048 stays 2048, 2049 becomes
    // 4096 and an empty file stays 0.
    return (size + kSector - 1) / kSector * kSector;
}

}  // namespace brisquel::jobmanager
