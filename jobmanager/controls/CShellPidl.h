#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "jobmanager/controls/ShellFolder.h"
#include "jobmanager/controls/ShellTypes.h"

class QMimeData;

namespace brisquel::controls {

// The record of an item in the shell views: the folder that contains the item (none for a
// root), the item's list relative to that folder, its absolute list, and three values the
// views keep for themselves.
struct ShellItemData {
    std::shared_ptr<ShellFolder> folder;
    Pidl relative;
    Pidl absolute;
    std::uint32_t flags = 0;
    std::uint32_t fileFlag = 0;
    std::uint64_t size = 0;
};

// Identifier-list arithmetic (static, pure, safe on foreign bytes: a list that runs past its
// bytes or holds an item shorter than three bytes counts as null) and the item services of
// one namespace, reached through its desktop folder. GUI thread only for the services.
class CShellPidl {
public:
    explicit CShellPidl(std::shared_ptr<ShellFolder> desktop);
    virtual ~CShellPidl() = default;

    // ---- arithmetic
    // Bytes of the list with its terminator; 0 for a null or malformed list.
    static std::size_t GetPidlSize(PidlView pidl);
    // The list from its second item on; null for a list without items.
    static PidlView GetNextItemID(PidlView pidl);
    static std::size_t GetItemCount(PidlView pidl);
    static Pidl CopyPidl(PidlView pidl);
    // `a` without its terminator followed by `b` with it; `a` may be null.
    static Pidl ConcatPidls(PidlView a, PidlView b);
    // The last item as a one-item list; null for a null list (the empty list for an empty one).
    static Pidl CopyLastItemID(PidlView pidl);
    // Item n (from 1; the last when the list is shorter; the first for 0) as a one-item list;
    // null for a list without items.
    static Pidl CopyItemID(PidlView pidl, std::size_t n);
    // The first n items with a terminator.
    static Pidl CopyFirstItems(PidlView pidl, std::size_t n);
    // Everything but the last item.
    static Pidl ParentPidl(PidlView pidl);
    // A one-item list of our form; names with NUL bytes or longer than the 16-bit size allows
    // give null.
    static Pidl MakeItemID(ItemKind kind, std::string_view name);
    // The kind and name of the first item; nullopt for a list without a valid first item.
    static std::optional<ItemKind> ItemKindOf(PidlView pidl);
    static std::string_view ItemNameOf(PidlView pidl);

    // ---- services
    const std::shared_ptr<ShellFolder>& GetDesktopFolder() const { return desktop_; }
    const Pidl& GetEmptyPidl() const { return empty_; }
    bool IsDesktopFolder(const ShellFolder* folder) const { return !folder || folder == desktop_.get(); }
    // The folder an absolute list names: the desktop for a null or empty list; null when the
    // list names no folder.
    std::shared_ptr<ShellFolder> GetFolder(PidlView absolute) const;
    // Every attribute bit; 0 when the folder does not know the item.
    std::uint32_t GetAttributes(const ShellFolder* folder, PidlView pidl) const;
    // The copy, move and link bits; 7 when the folder does not know the item.
    std::uint32_t GetCopyMoveLink(const ShellFolder* folder, PidlView pidl) const;
    std::uint32_t GetAllowedEffects(const ShellItemData& item) const;
    // The copy, move and link abilities that every dragged item has in common; 7 when the
    // data carries no "Shell IDList Array" or one that cannot be read.
    std::uint32_t GetDataObjectEffects(const QMimeData* data) const;
    // False when either list is null; else whether the folder orders them as the same item.
    bool IsSamePidl(const ShellFolder* folder, PidlView a, PidlView b) const;
    std::optional<Pidl> PathToPidl(std::string_view path, const ShellFolder* folder = nullptr) const;
    std::optional<std::string> GetDisplayName(PidlView pidl, const ShellFolder* folder = nullptr,
                                              NameForm form = NameForm::kNormal) const;
    bool GetItemName(const ShellFolder* folder, PidlView pidl, NameForm form, std::string& name) const;
    // Icon indexes of ShellIcons for an absolute list, normal and open.
    void GetIconIndexes(PidlView absolute, int& normal, int& open) const;
    int GetIconIndex(PidlView absolute, bool open = false) const;
    std::string GetTypeName(PidlView absolute) const;
    std::unique_ptr<ShellItemData> NewItemData(PidlView absolute, PidlView relative) const;

private:
    std::shared_ptr<ShellFolder> desktop_;
    Pidl empty_{0, 0};
};

}  // namespace brisquel::controls
