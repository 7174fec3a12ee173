// Item services of a shell namespace.
#include "jobmanager/controls/CShellPidl.h"

#include <QMimeData>

#include "jobmanager/controls/CCF_ShellIDList.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/ShellIcons.h"
#include "platform/archive/Reader.h"

namespace brisquel::controls {

CShellPidl::CShellPidl(std::shared_ptr<ShellFolder> desktop) : desktop_(std::move(desktop)) {}

std::shared_ptr<ShellFolder> CShellPidl::GetFolder(PidlView absolute) const {
    // Null, malformed and empty lists all count 0 items, so each of them gives the desktop; null
    // can only come back from BindToObject.
    if (GetItemCount(absolute) == 0) return desktop_;
    return desktop_->BindToObject(absolute);
}

std::uint32_t CShellPidl::GetAttributes(const ShellFolder* folder, PidlView pidl) const {
    const ShellFolder* in = folder ? folder : desktop_.get();
    return in->GetAttributesOf(pidl).value_or(0);
}

std::uint32_t CShellPidl::GetCopyMoveLink(const ShellFolder* folder, PidlView pidl) const {
    const ShellFolder* in = folder ? folder : desktop_.get();
    const auto attributes = in->GetAttributesOf(pidl);
    // An item the folder does not know gets the whole mask here, while GetAttributes gives 0 for
    // it.
    return attributes ? (*attributes & kAttrCopyMoveLink) : kAttrCopyMoveLink;
}

std::uint32_t CShellPidl::GetAllowedEffects(const ShellItemData& item) const {
    return GetCopyMoveLink(item.folder.get(), item.relative);
}

// Entry 0 of the carried list names the folder and the entries from 1 on are items relative to it.
// The result starts with all three bits and is narrowed by AND: items with 7 and 5 leave 7 & 5 =
// 5.
std::uint32_t CShellPidl::GetDataObjectEffects(const QMimeData* data) const {
    std::uint32_t effects = kAttrCopyMoveLink;
    const auto format = CWDClipboardData::Get().GetFormat(CWDClipboardData::kShellIdList);
    const QString mime = QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size()));
    if (!data || !data->hasFormat(mime)) return effects;
    const QByteArray bytes = data->data(mime);
    // The reader looks into the buffer of `bytes`, which must stay alive and unchanged until Load
    // is done.
    archive::Reader reader(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    CCF_ShellIDList list;
    if (!list.Load(reader) || list.GetCount() < 1) return effects;
    const std::shared_ptr<ShellFolder> folder = GetFolder(*list.GetPidl(0));
    if (!folder) return effects;
    for (std::size_t i = 1; i < list.GetCount(); ++i) {
        const std::uint32_t abilities =
            folder->GetAttributesOf(*list.GetPidl(i)).value_or(0) & kAttrCopyMoveLink;
        if (abilities != 0) effects &= abilities;
    }
    return effects;
}

bool CShellPidl::IsSamePidl(const ShellFolder* folder, PidlView a, PidlView b) const {
    // The empty list has size 2 and passes this test, so only null and malformed lists are
    // refused; two malformed lists with equal bytes are not the same item.
    if (GetPidlSize(a) == 0 || GetPidlSize(b) == 0) return false;
    const ShellFolder* in = folder ? folder : desktop_.get();
    return in->CompareIDs(0, a, b) == 0;
}

std::optional<Pidl> CShellPidl::PathToPidl(std::string_view path, const ShellFolder* folder) const {
    const ShellFolder* in = folder ? folder : desktop_.get();
    return in->ParseDisplayName(path);
}

std::optional<std::string> CShellPidl::GetDisplayName(PidlView pidl, const ShellFolder* folder,
                                                      NameForm form) const {
    const ShellFolder* in = folder ? folder : desktop_.get();
    return in->GetDisplayNameOf(pidl, form);
}

bool CShellPidl::GetItemName(const ShellFolder* folder, PidlView pidl, NameForm form,
                             std::string& name) const {
    auto text = GetDisplayName(pidl, folder, form);
    // On failure `name` keeps its old value.
    if (!text) return false;
    name = std::move(*text);
    return true;
}

void CShellPidl::GetIconIndexes(PidlView absolute, int& normal, int& open) const {
    normal = GetIconIndex(absolute, false);
    open = GetIconIndex(absolute, true);
}

int CShellPidl::GetIconIndex(PidlView absolute, bool open) const {
    // An absolute list is relative to the desktop, so the desktop folder can answer for an item at
    // any depth.
    const auto details = desktop_->GetDetailsOf(absolute);
    if (!details) return ShellIcons::kFile;
    // Only a folder with the general directory key is drawn as "folder"; a folder with a key of
    // its own keeps that icon.
    return ShellIcons::Get().IndexOf(
        details->folder && details->iconKey == "inode/directory" ? "folder" : details->iconKey, open);
}

std::string CShellPidl::GetTypeName(PidlView absolute) const {
    const auto details = desktop_->GetDetailsOf(absolute);
    return details ? details->typeName : std::string();
}

std::unique_ptr<ShellItemData> CShellPidl::NewItemData(PidlView absolute, PidlView relative) const {
    // The folder member stays null, which GetAllowedEffects takes as the desktop; set it when
    // `relative` belongs to another folder. CopyPidl turns a malformed list into an empty vector.
    auto item = std::make_unique<ShellItemData>();
    item->absolute = CopyPidl(absolute);
    item->relative = CopyPidl(relative);
    return item;
}

}  // namespace brisquel::controls
