#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brisquel::controls {

// An item identifier list: items of a 16-bit little-endian size that counts itself, then a
// kind byte and the item's UTF-8 name; ended by a 16-bit zero. An empty vector is the null
// list; {0, 0} is the empty list that names the desktop itself.
using Pidl = std::vector<std::uint8_t>;
using PidlView = std::span<const std::uint8_t>;

// What an item of our namespace is; the kind byte of its identifier.
enum class ItemKind : std::uint8_t {
    kFile = 1,
    kFolder = 2,
    kHome = 3,        // name: the home folder's path
    kDesktopDir = 4,  // name: the desktop folder's path
    kComputer = 5,    // name: "Computer"
    kVolume = 6,      // name: the mount point's path
    kNetworkVolume = 7,
    kRamVolume = 8,
};

// Item attributes as the folders report them.
enum ShellAttribute : std::uint32_t {
    kAttrCanCopy = 0x1,
    kAttrCanMove = 0x2,
    kAttrCanLink = 0x4,
    kAttrCanRename = 0x10,
    kAttrCanDelete = 0x20,
    kAttrHasPropSheet = 0x40,
    kAttrDropTarget = 0x100,
    kAttrGhosted = 0x8000,
    kAttrLink = 0x10000,
    kAttrShare = 0x20000,
    kAttrReadOnly = 0x40000,
    kAttrHidden = 0x80000,
    kAttrDisplayMask = 0xFC000,
    kAttrRemovable = 0x02000000,
    kAttrCompressed = 0x04000000,
    kAttrFileSysAncestor = 0x10000000,
    kAttrFolder = 0x20000000,
    kAttrFileSystem = 0x40000000,
    kAttrHasSubfolder = 0x80000000,
    kAttrCopyMoveLink = kAttrCanCopy | kAttrCanMove | kAttrCanLink,
};

// What an enumeration lists.
enum EnumFlag : std::uint32_t {
    kEnumFolders = 0x20,
    kEnumNonFolders = 0x40,
    kEnumIncludeHidden = 0x80,
};

// Display-name forms: the normal name, the name within its folder, and the parsing name
// (the full path for file-system items).
enum class NameForm { kNormal, kInFolder, kForParsing };

// Special folders by number.
enum SpecialFolder : int {
    kCsidlDesktop = 0,
    kCsidlInternet = 1,
    kCsidlSendTo = 9,
    kCsidlDrives = 17,
};

}  // namespace brisquel::controls
