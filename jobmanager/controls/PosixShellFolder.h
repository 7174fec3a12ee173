#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/controls/ShellFolder.h"

namespace brisquel::controls {

// A mounted volume that "Computer" shows.
struct PosixVolume {
    std::string mountPoint;
    ItemKind kind = ItemKind::kVolume;  // kVolume, kNetworkVolume or kRamVolume
};

// The mount table's fixed, network and RAM volumes (text in the /proc/self/mounts form):
// block devices (not loop devices) and the root, network file systems, tmpfs and ramfs;
// nothing below /proc, /sys, /dev or /run. A later mount on the same point replaces an
// earlier one; "/" is always there. `removable` says whether a device is removable media
// (those are left out). Escapes such as \040 are decoded.
std::vector<PosixVolume> ParseMountTable(std::string_view text,
                                         const std::function<bool(std::string_view device)>& removable);

// Where the namespace's fixed folders lie.
struct PosixNamespace {
    std::filesystem::path home;
    std::filesystem::path desktop;
    std::function<std::vector<PosixVolume>()> volumes;

    // The user's home (HOME), desktop folder (XDG_DESKTOP_DIR, else ~/Desktop) and the
    // mounted volumes of /proc/self/mounts.
    static PosixNamespace FromEnvironment();
};

// The shell namespace over the file system: the root "Desktop" holds the home folder, the
// desktop folder (when it exists and is not the home folder itself) and "Computer", which
// holds the volumes; below those, the folders and files. Names starting with "." are hidden
// (and shown ghosted when listed); symbolic links carry the link attribute. Items of foreign
// lists are checked: a name with "/" or NUL, "." or ".." names no item.
class PosixShellFolder : public ShellFolder {
public:
    enum class Node { kDesktop, kComputer, kDirectory };

    static std::shared_ptr<ShellFolder> Desktop(PosixNamespace config);
    static std::shared_ptr<ShellFolder> Desktop() { return Desktop(PosixNamespace::FromEnvironment()); }

    PosixShellFolder(std::shared_ptr<const PosixNamespace> config, Node node, std::filesystem::path path,
                     Pidl absolute);

    std::optional<Pidl> ParseDisplayName(std::string_view name) const override;
    Pidl AbsolutePidl() const override { return absolute_; }
    std::string FolderPath() const override {
        return node_ == Node::kDirectory ? path_.string() : std::string();
    }

protected:
    std::optional<std::vector<Pidl>> ListItems(std::uint32_t flags) const override;
    std::shared_ptr<ShellFolder> BindItem(PidlView item) const override;
    std::optional<std::uint32_t> ItemAttributes(PidlView item) const override;
    std::optional<std::string> ItemName(PidlView item, NameForm form) const override;
    std::optional<ShellItemDetails> ItemDetails(PidlView item) const override;

private:
    // The path an item of this folder stands for; empty when it is none.
    std::filesystem::path ItemPath(PidlView item) const;
    std::optional<Pidl> ParseBelow(const std::filesystem::path& base,
                                   const std::filesystem::path& path) const;

    std::shared_ptr<const PosixNamespace> config_;
    Node node_;
    std::filesystem::path path_;
    Pidl absolute_;
};

}  // namespace brisquel::controls
