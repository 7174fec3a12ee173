/*
 * Presents the file system as a shell namespace: a desktop root holding the home folder, the
 * desktop directory and a computer node, the volumes below that node, and real directories further
 * down. Listing and parsing turn paths into item IDs; the other queries go back from an ID to a
 * path through ItemPath, which refuses IDs that do not fit the node. Folders bound from one
 * another share one constant configuration, and each carries its own absolute ID for building
 * those of its children. Listings and attributes are not cached, so they are read from the system
 * at each call.
 */
#include "jobmanager/controls/PosixShellFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/Paths.h"
#include "jobmanager/controls/CShellPidl.h"
#include "jobmanager/controls/ShellIcons.h"

namespace brisquel::controls {
namespace fs = std::filesystem;
namespace {

// The mount table writes blanks inside a field as a backslash and three octal digits: "\040" gives
// (0 << 6) | (4 << 3) | 0 = 32, a space. An incomplete escape is copied as it stands.
std::string Unescape(std::string_view field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                            (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// The slash after the common part keeps siblings apart: "/home2" starts with "/home" but is not
// below it.
bool Below(std::string_view path, std::string_view top) {
    return path == top ||
           (path.size() > top.size() && path.substr(0, top.size()) == top && path[top.size()] == '/');
}

bool HiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

// A single component that names an entry of a folder.
bool ValidEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Works on the text alone, so ".." is removed without resolving links. Trailing slashes go because
// Below compares strings: "/home/u/" becomes "/home/u", while a lone "/" stays.
std::string Normal(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Stops at the first visible directory, so a large folder is read to its end only when it has
// none. Links to directories count, and a folder that cannot be read reports false.
bool HasSubfolder(const fs::path& path) {
    std::error_code ec;
    for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (HiddenName(it->path().filename().string())) continue;
        std::error_code typeError;
        if (it->is_directory(typeError)) return true;
    }
    return false;
}

// `link` describes the entry itself and `directory` what it leads to, so a link to a folder gets
// both the link and the folder bits.
std::uint32_t FileSystemAttributes(const fs::path& path, const struct stat& link, bool directory) {
    std::uint32_t attributes = kAttrFileSystem | kAttrCanCopy | kAttrCanLink | kAttrHasPropSheet;
    if (S_ISLNK(link.st_mode)) attributes |= kAttrLink;
    if (directory) attributes |= kAttrFolder | kAttrFileSysAncestor | kAttrDropTarget;
    if (directory && HasSubfolder(path)) attributes |= kAttrHasSubfolder;
    if (HiddenName(path.filename().string())) attributes |= kAttrHidden | kAttrGhosted;
    // Moving, renaming and deleting change the parent's entries, so the parent's write permission
    // decides, not the item's own.
    if (::access(path.parent_path().c_str(), W_OK) == 0)
        attributes |= kAttrCanMove | kAttrCanRename | kAttrCanDelete;
    if (::access(path.c_str(), W_OK) != 0) attributes |= kAttrReadOnly;
    return attributes;
}

}  // namespace

// Keeps the root, network and memory file systems, and mounts of block devices under /dev that are
// neither loop devices nor reported removable. An empty `removable` function filters nothing.
std::vector<PosixVolume> ParseMountTable(std::string_view text,
                                         const std::function<bool(std::string_view device)>& removable) {
    static constexpr std::string_view kNetwork[] = {"nfs",        "nfs4", "cifs",      "smb3", "smbfs",
                                                    "fuse.sshfs", "ceph", "glusterfs", "9p",   "afs"};
    std::vector<PosixVolume> volumes;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mount;
        std::string type;
        if (!(fields >> device >> mount >> type)) continue;
        // Decoding has to follow the split into fields, or a space in a mount point would cut it
        // in two.
        device = Unescape(device);
        mount = Unescape(mount);
        if (mount.empty() || mount.front() != '/') continue;
        if (Below(mount, "/proc") || Below(mount, "/sys") || Below(mount, "/dev") || Below(mount, "/run"))
            continue;
        ItemKind kind = ItemKind::kVolume;
        if (std::find(std::begin(kNetwork), std::end(kNetwork), type) != std::end(kNetwork)) {
            kind = ItemKind::kNetworkVolume;
        } else if (type == "tmpfs" || type == "ramfs") {
            kind = ItemKind::kRamVolume;
        } else if (mount != "/") {
            // The root does not reach this test, so it is kept whatever its device is called.
            if (device.rfind("/dev/", 0) != 0 || device.rfind("/dev/loop", 0) == 0) continue;
            if (removable && removable(device)) continue;
        }
        // A later mount covers an earlier one at the same place, so the last line kept for a mount
        // point wins and takes its position at the end.
        volumes.erase(std::remove_if(volumes.begin(), volumes.end(),
                                     [&](const PosixVolume& v) { return v.mountPoint == mount; }),
                      volumes.end());
        volumes.push_back({mount, kind});
    }
    // Callers can rely on a root volume, even when the table was empty or could not be read.
    if (std::none_of(volumes.begin(), volumes.end(),
                     [](const PosixVolume& v) { return v.mountPoint == "/"; }))
        volumes.insert(volumes.begin(), {"/", ItemKind::kVolume});
    return volumes;
}

PosixNamespace PosixNamespace::FromEnvironment() {
    PosixNamespace config;
    const char* home = std::getenv("HOME");
    // A variable that is set but empty is treated like an unset one, here and for the
    // configuration directory.
    config.home = home && *home ? fs::path(home) : fs::path("/");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const fs::path dirsFile =
        (configHome && *configHome ? fs::path(configHome) : config.home / ".config") / "user-dirs.dirs";
    // This default stays when the user's directory file is missing or has no usable desktop entry.
    config.desktop = config.home / "Desktop";
    if (std::ifstream in(dirsFile); in) {
        std::stringstream text;
        text << in.rdbuf();
        if (const auto desktop = paths::UserDirFromText(text.str(), "XDG_DESKTOP_DIR", config.home))
            config.desktop = *desktop;
    }
    // The table is read anew at each call, so a volume mounted later shows up in the next listing.
    config.volumes = [] {
        std::ifstream in("/proc/self/mounts");
        std::stringstream text;
        text << in.rdbuf();
        return ParseMountTable(text.str(), [](std::string_view device) {
            const fs::path name = fs::path(std::string(device)).filename();
            std::ifstream flag(fs::path("/sys/class/block") / name / "removable");
            int value = 0;
            return flag >> value && value == 1;
        });
    };
    return config;
}

std::shared_ptr<ShellFolder> PosixShellFolder::Desktop(PosixNamespace config) {
    // Pidl{0, 0} is the empty ID list: the root has nothing before it, and its children's absolute
    // IDs are built by appending to this.
    return std::make_shared<PosixShellFolder>(std::make_shared<const PosixNamespace>(std::move(config)),
                                              Node::kDesktop, fs::path(), Pidl{0, 0});
}

PosixShellFolder::PosixShellFolder(std::shared_ptr<const PosixNamespace> config, Node node, fs::path path,
                                   Pidl absolute)
    : config_(std::move(config)), node_(node), path_(std::move(path)), absolute_(std::move(absolute)) {}

// An empty path means that the item does not belong to this node, and callers must test for it.
// The computer item also gives an empty path because it has no place in the file system, so
// callers deal with it separately.
fs::path PosixShellFolder::ItemPath(PidlView item) const {
    const auto kind = CShellPidl::ItemKindOf(item);
    if (!kind) return {};
    const std::string name(CShellPidl::ItemNameOf(item));
    switch (node_) {
        case Node::kDesktop:
            // The stored name must equal the configured path, so an ID made under another home
            // directory is refused instead of followed.
            if (*kind == ItemKind::kHome && name == config_->home.string()) return config_->home;
            if (*kind == ItemKind::kDesktopDir && name == config_->desktop.string()) return config_->desktop;
            return {};
        case Node::kComputer:
            if (*kind != ItemKind::kVolume && *kind != ItemKind::kNetworkVolume &&
                *kind != ItemKind::kRamVolume)
                return {};
            return name.empty() || name.front() != '/' ? fs::path() : fs::path(name);
        case Node::kDirectory:
            // Joining an unchecked name could leave the folder: ".." climbs out, and a name
            // starting with "/" would replace path_ altogether.
            if ((*kind != ItemKind::kFile && *kind != ItemKind::kFolder) || !ValidEntryName(name)) return {};
            return path_ / name;
    }
    return {};
}

// No value means that the directory could not be opened; an empty list means that nothing matched
// or the flags asked for nothing this node has.
std::optional<std::vector<Pidl>> PosixShellFolder::ListItems(std::uint32_t flags) const {
    std::vector<Pidl> items;
    const bool folders = flags & kEnumFolders;
    const bool files = flags & kEnumNonFolders;
    if (node_ == Node::kDesktop) {
        if (!folders) return items;
        std::error_code ec;
        if (fs::is_directory(config_->home, ec))
            items.push_back(CShellPidl::MakeItemID(ItemKind::kHome, config_->home.string()));
        // A desktop directory set to the home folder itself would otherwise appear as a second
        // entry for the same place.
        if (config_->desktop != config_->home && fs::is_directory(config_->desktop, ec))
            items.push_back(CShellPidl::MakeItemID(ItemKind::kDesktopDir, config_->desktop.string()));
        items.push_back(CShellPidl::MakeItemID(ItemKind::kComputer, "Computer"));
        return items;
    }
    if (node_ == Node::kComputer) {
        if (!folders || !config_->volumes) return items;
        for (const PosixVolume& volume : config_->volumes())
            items.push_back(CShellPidl::MakeItemID(volume.kind, volume.mountPoint));
        return items;
    }
    std::error_code ec;
    // With this option a directory closed to the user gives an empty list, while one that is gone
    // gives an error and no value.
    fs::directory_iterator it(path_, fs::directory_options::skip_permission_denied, ec);
    if (ec) return std::nullopt;
    // An error in mid-listing ends the loop, and the items read so far are still returned.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (HiddenName(name) && !(flags & kEnumIncludeHidden)) continue;
        std::error_code typeError;
        // Follows links, so a link to a directory is listed as a folder; an entry whose type
        // cannot be read is listed as a file.
        const bool directory = it->is_directory(typeError);
        if (directory ? !folders : !files) continue;
        Pidl item = CShellPidl::MakeItemID(directory ? ItemKind::kFolder : ItemKind::kFile, name);
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

// Home, desktop directory and volumes all become plain directory nodes here, so below them only
// file and folder items are valid. Anything that is not a directory now gives null.
std::shared_ptr<ShellFolder> PosixShellFolder::BindItem(PidlView item) const {
    const auto kind = CShellPidl::ItemKindOf(item);
    if (!kind) return nullptr;
    const Pidl absolute = CShellPidl::ConcatPidls(absolute_, CShellPidl::CopyItemID(item, 0));
    if (node_ == Node::kDesktop && *kind == ItemKind::kComputer && CShellPidl::ItemNameOf(item) == "Computer")
        return std::make_shared<PosixShellFolder>(config_, Node::kComputer, fs::path(), absolute);
    const fs::path path = ItemPath(item);
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec)) return nullptr;
    return std::make_shared<PosixShellFolder>(config_, Node::kDirectory, path, absolute);
}

std::optional<std::uint32_t> PosixShellFolder::ItemAttributes(PidlView item) const {
    // An empty ID stands for this folder itself.
    if (CShellPidl::GetItemCount(item) == 0) return kAttrFolder | kAttrHasSubfolder | kAttrFileSysAncestor;
    const auto kind = CShellPidl::ItemKindOf(item);
    if (node_ == Node::kDesktop && kind == ItemKind::kComputer)
        return kAttrFolder | kAttrHasSubfolder | kAttrFileSysAncestor | kAttrHasPropSheet;
    const fs::path path = ItemPath(item);
    struct stat link {};
    // lstat looks at the entry, so a link with a missing target still has attributes, as a
    // non-folder.
    if (path.empty() || ::lstat(path.c_str(), &link) != 0) return std::nullopt;
    std::error_code ec;
    const bool directory = fs::is_directory(path, ec);
    std::uint32_t attributes = FileSystemAttributes(path, link, directory);
    // Home, the desktop directory and volumes are fixed entries of the namespace, so they offer no
    // move, rename or delete. Clearing the hidden bits keeps a volume mounted at "/mnt/.data"
    // looking normal.
    if (node_ != Node::kDirectory)
        attributes &= ~(kAttrCanMove | kAttrCanRename | kAttrCanDelete | kAttrHidden | kAttrGhosted);
    return attributes;
}

std::optional<std::string> PosixShellFolder::ItemName(PidlView item, NameForm form) const {
    if (CShellPidl::GetItemCount(item) == 0) {
        if (node_ == Node::kDesktop)
            return form == NameForm::kForParsing ? std::string() : std::string("Desktop");
        return std::nullopt;
    }
    const auto kind = CShellPidl::ItemKindOf(item);
    // The computer node has no path, so its parsing name is empty.
    if (node_ == Node::kDesktop && kind == ItemKind::kComputer)
        return form == NameForm::kForParsing ? std::string() : std::string("Computer");
    const fs::path path = ItemPath(item);
    std::error_code ec;
    // symlink_status does not follow the link, so a broken link keeps its name.
    if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    if (form == NameForm::kForParsing) return path.string();
    if (kind == ItemKind::kHome) return std::string("Home");
    if (kind == ItemKind::kDesktopDir) return std::string("Desktop");
    // "/" has no last component, so filename() would give an empty label.
    if (node_ == Node::kComputer) return path == "/" ? std::string("File System") : path.filename().string();
    return path.filename().string();
}

std::optional<ShellItemDetails> PosixShellFolder::ItemDetails(PidlView item) const {
    ShellItemDetails details;
    const auto kind = CShellPidl::ItemKindOf(item);
    if (CShellPidl::GetItemCount(item) == 0 || (node_ == Node::kDesktop && kind == ItemKind::kComputer)) {
        details.folder = true;
        details.iconKey = CShellPidl::GetItemCount(item) == 0 ? "desktop" : "computer";
        details.typeName = "System Folder";
        return details;
    }
    const fs::path path = ItemPath(item);
    struct stat info {};
    // stat describes a link's target; lstat steps in when the target is missing, so a broken link
    // still gets details.
    if (path.empty() || (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0))
        return std::nullopt;
    details.folder = S_ISDIR(info.st_mode);
    if (!details.folder) details.size = static_cast<std::uint64_t>(info.st_size);
    details.modified = static_cast<std::int64_t>(info.st_mtime);
    const FileType type = ShellIcons::Get().TypeOf(path, details.folder);
    details.typeName = type.comment;
    details.iconKey = type.mimeName;
    // The special places replace the MIME icon of an ordinary folder chosen above, but keep its
    // type name.
    if (kind == ItemKind::kHome) details.iconKey = "home";
    if (kind == ItemKind::kDesktopDir) details.iconKey = "desktop";
    if (kind == ItemKind::kVolume) details.iconKey = "drive";
    if (kind == ItemKind::kNetworkVolume) details.iconKey = "network";
    if (kind == ItemKind::kRamVolume) details.iconKey = "ram";
    return details;
}

// Builds an ID list relative to `base`, one item per component, and gives up at the first that
// does not exist. From /home/u, the path /home/u/a/b.txt gives folder "a" and file "b.txt". The
// base itself is relative ".", which is skipped and leaves the empty list.
std::optional<Pidl> PosixShellFolder::ParseBelow(const fs::path& base, const fs::path& path) const {
    const fs::path relative = path.lexically_relative(base);
    Pidl pidl{0, 0};
    fs::path at = base;
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name == "." || name.empty()) continue;
        if (!ValidEntryName(name)) return std::nullopt;
        at /= name;
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0) return std::nullopt;
        std::error_code ec;
        const bool directory = fs::is_directory(at, ec);
        const Pidl item = CShellPidl::MakeItemID(directory ? ItemKind::kFolder : ItemKind::kFile, name);
        if (item.empty()) return std::nullopt;
        pidl = CShellPidl::ConcatPidls(pidl, item);
    }
    return pidl;
}

// The result is relative to this folder. A directory node takes relative or absolute names; the
// desktop and computer nodes take absolute paths only.
std::optional<Pidl> PosixShellFolder::ParseDisplayName(std::string_view name) const {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (node_ == Node::kDirectory) {
        const fs::path path = name.front() == '/' ? fs::path(Normal(fs::path(std::string(name))))
                                                  : fs::path(Normal(path_ / std::string(name)));
        // Normalizing comes first so that ".." cannot lead out: in /a/b, the name "../c" becomes
        // /a/c and is refused.
        if (!Below(path.string(), Normal(path_))) return std::nullopt;
        return ParseBelow(path_, path);
    }
    if (name.front() != '/') return std::nullopt;
    const std::string path = Normal(fs::path(std::string(name)));
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    // The anchor's text goes into the ID unchanged, as in ListItems, because ItemPath later
    // compares it with the configured path.
    const auto anchored = [&](ItemKind kind, const fs::path& anchor) -> std::optional<Pidl> {
        auto rest = ParseBelow(anchor, path);
        if (!rest) return std::nullopt;
        return CShellPidl::ConcatPidls(CShellPidl::MakeItemID(kind, anchor.string()), *rest);
    };
    if (node_ == Node::kDesktop) {
        // The desktop directory usually lies inside home, so it is tried first: /home/u/Desktop/x
        // becomes desktop directory plus "x", not home, "Desktop" and "x".
        if (config_->desktop != config_->home && fs::is_directory(config_->desktop, ec) &&
            Below(path, Normal(config_->desktop)))
            return anchored(ItemKind::kDesktopDir, config_->desktop);
        if (fs::is_directory(config_->home, ec) && Below(path, Normal(config_->home)))
            return anchored(ItemKind::kHome, config_->home);
    }
    if (!config_->volumes) return std::nullopt;
    std::optional<PosixVolume> best;
    // The longest mount point wins: with "/" and "/mnt/data", the path /mnt/data/x belongs to the
    // second. The root needs its own test because Below looks for a further slash after the top.
    for (const PosixVolume& volume : config_->volumes())
        if (Below(path, volume.mountPoint) || volume.mountPoint == "/")
            if (!best || volume.mountPoint.size() > best->mountPoint.size()) best = volume;
    if (!best) return std::nullopt;
    auto rest = anchored(best->kind, best->mountPoint);
    if (!rest) return std::nullopt;
    if (node_ == Node::kComputer) return rest;
    // Seen from the desktop, a volume lies one level down, so the computer item has to come first.
    return CShellPidl::ConcatPidls(CShellPidl::MakeItemID(ItemKind::kComputer, "Computer"), *rest);
}

}  // namespace brisquel::controls
