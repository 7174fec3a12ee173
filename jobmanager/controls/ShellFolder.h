#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/controls/ShellTypes.h"

namespace brisquel::controls {

// What the list shows of an item besides its name.
struct ShellItemDetails {
    bool folder = false;
    std::optional<std::uint64_t> size;     // bytes; none for folders
    std::optional<std::int64_t> modified;  // seconds since the epoch
    std::string typeName;                  // a MIME comment, "Folder", ...
    std::string iconKey;                   // ShellIcons key: "folder", "computer", a MIME name
};

// One folder of the shell namespace: the desktop, "Computer", or a folder of a file system.
// Items are addressed by identifier lists relative to the folder (ShellTypes.h); a list of
// several items names an item in a sub-folder, which the public operations reach by binding
// the leading items. Folders are shared (the tree's items and the list keep the folder that
// contains them). Derived namespaces supply the one-item operations. GUI thread only.
class ShellFolder : public std::enable_shared_from_this<ShellFolder> {
public:
    virtual ~ShellFolder() = default;

    // One-item lists of the folder's items, in the order the folder gives them; nullopt when
    // the folder cannot be listed.
    std::optional<std::vector<Pidl>> EnumObjects(std::uint32_t flags) const { return ListItems(flags); }
    // The folder that a relative list names; null when it names no folder.
    std::shared_ptr<ShellFolder> BindToObject(PidlView pidl) const;
    // Every attribute bit of the item; nullopt when there is no such item.
    std::optional<std::uint32_t> GetAttributesOf(PidlView pidl) const;
    std::optional<std::string> GetDisplayNameOf(PidlView pidl, NameForm form) const;
    std::optional<ShellItemDetails> GetDetailsOf(PidlView pidl) const;
    // A path (absolute, or relative to this folder) as a relative list; nullopt when any
    // part of it does not exist.
    virtual std::optional<Pidl> ParseDisplayName(std::string_view name) const = 0;
    // Orders two relative lists by a column (0 name, 1 size, 2 type, 3 modified): folders
    // first, then the column, then the names without regard to case with digit runs
    // compared as numbers, then byte by byte. 0 only for the same item.
    virtual int CompareIDs(int column, PidlView a, PidlView b) const;

    // This folder's absolute list (from the desktop) and its file-system path (empty for a
    // folder outside the file system).
    virtual Pidl AbsolutePidl() const = 0;
    virtual std::string FolderPath() const = 0;

protected:
    virtual std::optional<std::vector<Pidl>> ListItems(std::uint32_t flags) const = 0;
    virtual std::shared_ptr<ShellFolder> BindItem(PidlView item) const = 0;
    virtual std::optional<std::uint32_t> ItemAttributes(PidlView item) const = 0;
    virtual std::optional<std::string> ItemName(PidlView item, NameForm form) const = 0;
    virtual std::optional<ShellItemDetails> ItemDetails(PidlView item) const = 0;

private:
    // The folder holding the last item of `pidl` (this one for a one-item list) and that item.
    std::shared_ptr<const ShellFolder> ParentOf(PidlView pidl, PidlView* last) const;
};

// Names without regard to case, digit runs compared as numbers ("a2" before "a10");
// negative, 0 or positive. Equal texts of different case compare 0.
int NaturalCompare(std::string_view a, std::string_view b);

}  // namespace brisquel::controls
