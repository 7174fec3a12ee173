#pragma once

#include <QIcon>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brisquel::controls {

// The type of a file as the shell views show it: its MIME type's name and comment.
struct FileType {
    std::string mimeName;
    std::string comment;
};

// The process's image list of the shell views. Fixed indexes stand for the namespace's
// kinds of items; file types get indexes from kFirstDynamic on, one per MIME type, made on
// first use from the icon theme (with the file-icon provider's icons as fallback). GUI
// thread only.
class ShellIcons {
public:
    enum Fixed : int {
        kFile = 0,
        kClosedFolder = 3,
        kOpenFolder = 4,
        kDrive = 8,
        kProjectRoot = 9,
        kNetworkDrive = 10,
        kRamDrive = 12,
        kComputer = 15,
        kDesktop = 34,
        kHome = 35,
        kFirstDynamic = 64,
    };

    static ShellIcons& Get();

    // The index for an item's icon key: "folder", "computer", "drive", "network", "ram",
    // "home", "desktop", or a MIME type name; `open` picks the open folder.
    int IndexOf(std::string_view key, bool open = false);
    QIcon Icon(int index) const;
    // Every icon by index (null icons in the gaps between fixed indexes).
    const std::vector<QIcon>& Icons() const { return icons_; }
    // The overlay emblems by overlay number from 1: shared, link (null where the icon theme
    // has none).
    const std::vector<QIcon>& Overlays() const { return overlays_; }

    // The type of a path by its name (a folder is "inode/directory"); remembered per extension.
    FileType TypeOf(const std::filesystem::path& path, bool folder);

private:
    ShellIcons();
    void Put(int index, const QIcon& icon);

    std::vector<QIcon> icons_;
    std::vector<QIcon> overlays_;
    std::map<std::string, int, std::less<>> dynamic_;
    std::unordered_map<std::string, FileType> types_;
};

}  // namespace brisquel::controls
