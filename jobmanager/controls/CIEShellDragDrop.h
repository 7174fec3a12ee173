#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/controls/CDD_OleDropTargetInfo.h"
#include "jobmanager/controls/CShellPidl.h"

namespace brisquel::controls {

class FileOps;

// Hands a drop on a shell item to the item: a folder of the file system takes the dragged
// local files, copied or moved into it through FileOps. The folder is the one that contains
// the item (the desktop when none is given), the list is relative to it. Owned by the shell
// tree and the shell list. GUI thread only.
class CIEShellDragDrop {
public:
    CIEShellDragDrop(std::shared_ptr<ShellFolder> desktop, FileOps& fileOps);
    virtual ~CIEShellDragDrop() = default;

    // Effect = the dragged items' common copy, move and link abilities with move proposed;
    // moves when moving is among them, else copies. False when the item takes no drop.
    virtual bool DropOnItem(CDD_OleDropTargetInfo& info, const ShellFolder* folder, PidlView item);
    // Writes the effect that the item would take for the held keys into the drop record.
    virtual bool DragOverItem(CDD_OleDropTargetInfo& info, const ShellFolder* folder, PidlView item);
    virtual bool DragEnterItem(CDD_OleDropTargetInfo& info, const ShellFolder* folder, PidlView item);
    virtual bool DragLeaveItem(CDD_OleDropTargetInfo&, const ShellFolder*, PidlView) { return false; }

    CShellPidl& ShellPidl() { return pidl_; }
    // The local files a drag carries.
    static std::vector<std::filesystem::path> DraggedFiles(const QMimeData* data);

private:
    // The folder path of a drop target item; empty when the item takes no drop.
    std::string TargetPath(const ShellFolder* folder, PidlView item) const;
    std::uint32_t TargetEffect(const CDD_OleDropTargetInfo& info, const std::string& target,
                               std::uint32_t proposed) const;

    CShellPidl pidl_;
    FileOps& fileOps_;
};

}  // namespace brisquel::controls
