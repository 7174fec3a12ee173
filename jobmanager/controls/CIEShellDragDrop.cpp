/*
 * Works out what a drag over a shell item would do and carries it out when dropped. Each of the
 * three handlers first turns the item into a folder path, and an empty path ends it with false.
 * TargetEffect then reduces the proposed effects to what the dragged data and the folder both
 * take. While the drag moves, the result goes into the drop record; on a drop it picks the FileOps
 * call. Nothing is kept between calls, so every event is judged afresh.
 */
#include "jobmanager/controls/CIEShellDragDrop.h"

#include <sys/stat.h>

#include <QMimeData>
#include <QUrl>

#include "jobmanager/controls/DropEffects.h"
#include "jobmanager/controls/FileOps.h"

namespace brisquel::controls {

CIEShellDragDrop::CIEShellDragDrop(std::shared_ptr<ShellFolder> desktop, FileOps& fileOps)
    : pidl_(std::move(desktop)), fileOps_(fileOps) {}

std::vector<std::filesystem::path> CIEShellDragDrop::DraggedFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    if (!data) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

std::string CIEShellDragDrop::TargetPath(const ShellFolder* folder, PidlView item) const {
    const ShellFolder* in = folder ? folder : pidl_.GetDesktopFolder().get();
    const std::uint32_t attributes = in->GetAttributesOf(item).value_or(0);
    // Both flags are needed: the item must be a folder and belong to the file system. A failed
    // attribute query counts as 0 and so refuses the drop.
    if (!(attributes & kAttrFolder) || !(attributes & kAttrFileSystem)) return {};
    const auto bound = in->BindToObject(item);
    return bound ? bound->FolderPath() : std::string();
}

std::uint32_t CIEShellDragDrop::TargetEffect(const CDD_OleDropTargetInfo& info, const std::string& target,
                                             std::uint32_t proposed) const {
    const auto files = DraggedFiles(info.data);
    if (target.empty() || files.empty()) return kDropEffectNone;
    // The folder copies and moves; it makes no links.
    const std::uint32_t allowed =
        proposed & pidl_.GetDataObjectEffects(info.data) & (kDropEffectCopy | kDropEffectMove);
    // With one bit left, or none, there is nothing to choose and the mask is the answer. Only copy
    // and move together reach the device comparison below.
    if (allowed != (kDropEffectCopy | kDropEffectMove)) return allowed;
    // Without a modifier the drop moves within one file system and copies across.
    struct stat source {};
    struct stat into {};
    // The first file stands for the whole drag. If either stat fails, the file systems count as
    // different and the result is a copy.
    const bool same = ::stat(files.front().c_str(), &source) == 0 && ::stat(target.c_str(), &into) == 0 &&
                      source.st_dev == into.st_dev;
    return same ? kDropEffectMove : kDropEffectCopy;
}

bool CIEShellDragDrop::DragEnterItem(CDD_OleDropTargetInfo& info, const ShellFolder* folder, PidlView item) {
    const std::string target = TargetPath(folder, item);
    if (target.empty()) return false;
    info.dropEffect = TargetEffect(info, target, kDropEffectCopy | kDropEffectMove | kDropEffectLink);
    return true;
}

bool CIEShellDragDrop::DragOverItem(CDD_OleDropTargetInfo& info, const ShellFolder* folder, PidlView item) {
    const std::string target = TargetPath(folder, item);
    if (target.empty()) return false;
    info.dropEffect = kDropEffectNone;
    const bool ctrl = info.modifiers & Qt::ControlModifier;
    const bool shift = info.modifiers & Qt::ShiftModifier;
    info.dropEffect = TargetEffect(info, target, ProposedDropEffect(ctrl, shift));
    return true;
}

bool CIEShellDragDrop::DropOnItem(CDD_OleDropTargetInfo& info, const ShellFolder* folder, PidlView item) {
    const std::string target = TargetPath(folder, item);
    if (target.empty()) return false;
    // The dragged items' abilities decide; where both remain, the folder moves within one
    // file system and copies across, as a move proposal to it would.
    const std::uint32_t effect =
        TargetEffect(info, target, kDropEffectCopy | kDropEffectMove | kDropEffectLink);
    const auto files = DraggedFiles(info.data);
    if (effect == kDropEffectMove)
        fileOps_.Move(files, target);
    else if (effect == kDropEffectCopy)
        fileOps_.Copy(files, target);
    // True says that the item is a drop target, even when no effect was left and no file operation
    // ran.
    return true;
}

}  // namespace brisquel::controls
