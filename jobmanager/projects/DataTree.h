#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::jobmanager {

// The data part of a project without any widget: a root (the disc name) with folders and
// files below it, each file with the path of its source and the bytes it takes on the
// disc. Items live in one flat table and refer to each other by index, so that trees of any
// depth are built, walked and destroyed without recursion.
class DataTree {
public:
    using ItemId = std::size_t;
    static constexpr ItemId kRoot = 0;
    static constexpr std::string_view kDefaultRootText = "My Disc";

    struct Item {
        std::string text;
        bool isFile = false;
        std::string path;                // files only: the source file
        std::uint64_t countedBytes = 0;  // files only: size in whole 2048-byte sectors
        ItemId parent = kRoot;
        std::vector<ItemId> children;  // in disc order
        bool removed = false;          // taken out by Remove; its id is never reused
    };

    DataTree();

    // Back to a lone root named "My Disc".
    void Clear();

    const Item& item(ItemId id) const { return items_.at(id); }
    std::size_t ItemCount() const { return items_.size(); }
    const std::string& RootText() const { return items_[kRoot].text; }

    // Texts and paths holding a line break are refused (nothing changes, false or nothing
    // is returned): they could not be written as one line of a project file. So is a
    // parent that is a file or does not exist.
    bool SetRootText(std::string_view text);
    std::optional<ItemId> AddFolder(ItemId parent, std::string_view name);
    // Counts the source file's size at once (see CountedFileSize).
    std::optional<ItemId> AddFile(ItemId parent, std::string_view name, std::string_view path);

    // Whether the id names an item that is in the tree (not removed).
    bool Exists(ItemId id) const { return id < items_.size() && !items_[id].removed; }
    // Takes the item and everything below it out of the tree and their bytes off the total.
    // The root, a removed item and an unknown id are refused (false). Ids of other items
    // stay valid.
    bool Remove(ItemId id);
    // Gives an item (the root included) a new text; a text holding a line break, a removed
    // item and an unknown id are refused (false).
    bool Rename(ItemId id, std::string_view text);
    // Whether one of the parent's direct children has exactly this text (case counts).
    bool ChildExists(ItemId parent, std::string_view text) const;
    // Puts the parent's children in the order `less` gives (a stable sort).
    void SortChildren(ItemId parent, const std::function<bool(const Item&, const Item&)>& less);

    // Sum of the counted sizes of all files.
    std::uint64_t TotalBytes() const { return totalBytes_; }

private:
    bool IsFolder(ItemId id) const { return Exists(id) && !items_[id].isFile; }

    std::vector<Item> items_;
    std::uint64_t totalBytes_ = 0;
};

// Bytes a file takes on the disc: its size rounded up to whole 2048-byte sectors; 0 when it
// cannot be found or is not a regular file.
std::uint64_t CountedFileSize(const std::filesystem::path& path);

}  // namespace brisquel::jobmanager
