#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jobmanager/controls/DesktopEntry.h"
#include "jobmanager/controls/ShellTypes.h"

namespace brisquel::controls {

class FileOps;
class Launcher;
class ShellFolder;

// The context menu of shell items: "&Open" (the desktop opener), "Open &With" (the desktop
// entries that handle the first item's MIME type, each with its icon), "Se&nd To" (the
// Send To folder's entries), "Rena&me" and "P&roperties". Each action's data is its command.
// GUI thread only.
class CShellContextMenu {
public:
    enum Command : int {
        kCmdOpen = 20000,
        kCmdRename = 20018,
        kCmdProperties = 20019,
        kCmdOpenWithFirst = 20100,
        kCmdOpenWithEnd = 20127,
        kCmdSendToFirst = 30000,
        kCmdSendToEnd = 32000,
    };

    CShellContextMenu(const Launcher& launcher, FileOps& fileOps);

    // Where "Open With" looks for desktop entries (default: ApplicationDirs()).
    void SetApplicationDirs(std::vector<std::filesystem::path> dirs) { applicationDirs_ = std::move(dirs); }
    // The Send To folder (default: the program's data folder's "SendTo").
    void SetSendToFolder(std::filesystem::path folder) { sendTo_ = std::move(folder); }
    static std::filesystem::path DefaultSendToFolder();

    // Called for Rename and Properties (the owner edits the label or shows the dialog).
    std::function<void()> onRename;
    std::function<void(const std::string& path)> onProperties;

    // Fills `menu` for items of `folder` (relative lists); an item without a path gives a
    // menu without Open, Open With and Send To.
    void Populate(QMenu& menu, const ShellFolder& folder, std::span<const Pidl> items);
    // Carries out a command chosen from the last populated menu; 0 does nothing.
    void RunCommand(int command);

    // Adds the Send To entries of `folder` to `menu`: folders as submenus at the top in
    // enumeration order, symbolic links to folders and desktop entries after them sorted by
    // name, ids counting up from `nextId` and stopping before kCmdSendToEnd; a level without
    // entries gets "(empty)", grayed. `targets` receives each id's path.
    static void BuildSendToMenu(QMenu& menu, const std::filesystem::path& folder, int& nextId,
                                std::map<int, std::filesystem::path>& targets);

    const std::vector<std::string>& Paths() const { return paths_; }

private:
    void AddOpenWith(QMenu& menu, const std::string& path, bool folder);

    const Launcher& launcher_;
    FileOps& fileOps_;
    std::vector<std::filesystem::path> applicationDirs_;
    std::filesystem::path sendTo_;
    std::vector<std::string> paths_;
    std::map<int, DesktopEntry> openWith_;
    std::map<int, std::filesystem::path> sendToTargets_;
};

}  // namespace brisquel::controls
