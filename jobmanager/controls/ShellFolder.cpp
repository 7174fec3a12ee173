/*
 * Resolves identifier lists of several items to the folder that can answer for the last one, and
 * orders such lists. The three lookups share ParentOf, which binds the leading items through
 * BindToObject and leaves the final item for a virtual one-item operation of the folder reached.
 * CompareIDs instead walks two lists side by side, binding a level deeper only while both agree.
 * These walks start from shared_from_this, so a folder must already be owned by a shared_ptr when
 * they are called.
 */
#include "jobmanager/controls/ShellFolder.h"

#include <algorithm>
#include <cctype>

#include "jobmanager/controls/CShellPidl.h"

namespace brisquel::controls {

// The two indexes advance separately because equal numbers can differ in length once leading zeros
// count.
int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Compare the runs as numbers: leading zeros skipped, then the longer run is larger.
            std::size_t si = i;
            std::size_t sj = j;
            while (si < a.size() && a[si] == '0') ++si;
            while (sj < b.size() && b[sj] == '0') ++sj;
            std::size_t ei = si;
            std::size_t ej = sj;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // Without leading zeros, more digits means a larger number, so no run is converted and
            // none can overflow. For "a2" and "a10" the lengths 1 and 2 already give -1.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            if (const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj)); c != 0)
                return c < 0 ? -1 : 1;
            // Equal numbers resume after their own runs: "a007" and "a7" continue at 4 and 2 and
            // compare 0, although the texts differ.
            i = ei;
            j = ej;
            continue;
        }
        // The cast matters because tolower is undefined for negative char values other than EOF.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::shared_ptr<const ShellFolder> ShellFolder::ParentOf(PidlView pidl, PidlView* last) const {
    const std::size_t count = CShellPidl::GetItemCount(pidl);
    if (CShellPidl::GetPidlSize(pidl) == 0) return nullptr;
    // A one-item list needs no binding, so this folder itself answers for it.
    if (count <= 1) {
        *last = pidl;
        return shared_from_this();
    }
    const Pidl parent = CShellPidl::CopyFirstItems(pidl, count - 1);
    std::shared_ptr<const ShellFolder> folder = BindToObject(parent);
    if (!folder) return nullptr;
    PidlView rest = pidl;
    // Steps through the caller's list rather than `parent`, a local that ends with this call.
    // Three items take two steps.
    for (std::size_t n = 1; n < count; ++n) rest = CShellPidl::GetNextItemID(rest);
    *last = rest;
    return folder;
}

std::shared_ptr<ShellFolder> ShellFolder::BindToObject(PidlView pidl) const {
    if (CShellPidl::GetPidlSize(pidl) == 0) return nullptr;
    // The cast lets the walk start here although BindItem yields non-const folders. A list that
    // has a size but no items returns this folder.
    std::shared_ptr<ShellFolder> folder = std::const_pointer_cast<ShellFolder>(shared_from_this());
    for (PidlView rest = pidl; folder && CShellPidl::GetItemCount(rest) > 0;
         rest = CShellPidl::GetNextItemID(rest))
        folder = folder->BindItem(CShellPidl::CopyItemID(rest, 0));
    return folder;
}

// ParentOf sets `last` only when it returns a folder, so `last` is read only behind that check;
// the next two lookups do the same.
std::optional<std::uint32_t> ShellFolder::GetAttributesOf(PidlView pidl) const {
    PidlView last;
    const auto folder = ParentOf(pidl, &last);
    return folder ? folder->ItemAttributes(last) : std::nullopt;
}

std::optional<std::string> ShellFolder::GetDisplayNameOf(PidlView pidl, NameForm form) const {
    PidlView last;
    const auto folder = ParentOf(pidl, &last);
    return folder ? folder->ItemName(last, form) : std::nullopt;
}

std::optional<ShellItemDetails> ShellFolder::GetDetailsOf(PidlView pidl) const {
    PidlView last;
    const auto folder = ParentOf(pidl, &last);
    return folder ? folder->ItemDetails(last) : std::nullopt;
}

int ShellFolder::CompareIDs(int column, PidlView a, PidlView b) const {
    PidlView restA = a;
    PidlView restB = b;
    std::shared_ptr<const ShellFolder> folder = shared_from_this();
    for (;;) {
        const std::size_t countA = CShellPidl::GetItemCount(restA);
        const std::size_t countB = CShellPidl::GetItemCount(restB);
        // Only the first pass can meet an empty list, since the count check near the loop's end
        // returns before stepping past a last item.
        if (countA == 0 || countB == 0) return countA == countB ? 0 : (countA == 0 ? -1 : 1);
        const Pidl itemA = CShellPidl::CopyItemID(restA, 0);
        const Pidl itemB = CShellPidl::CopyItemID(restB, 0);
        const auto kindA = CShellPidl::ItemKindOf(itemA);
        const auto kindB = CShellPidl::ItemKindOf(itemB);
        const bool folderA = kindA && *kindA != ItemKind::kFile;
        const bool folderB = kindB && *kindB != ItemKind::kFile;
        if (folderA != folderB) return folderA ? -1 : 1;
        const std::string_view nameA = CShellPidl::ItemNameOf(itemA);
        const std::string_view nameB = CShellPidl::ItemNameOf(itemB);
        if (column != 0 && folder) {
            const auto detailsA = folder->ItemDetails(itemA);
            const auto detailsB = folder->ItemDetails(itemB);
            if (detailsA && detailsB) {
                int c = 0;
                if (column == 1) {
                    // A missing size counts as 0, so two folders without sizes tie here and fall
                    // through to their names.
                    const auto sa = detailsA->size.value_or(0);
                    const auto sb = detailsB->size.value_or(0);
                    c = sa == sb ? 0 : (sa < sb ? -1 : 1);
                } else if (column == 2) {
                    c = NaturalCompare(detailsA->typeName, detailsB->typeName);
                } else if (column == 3) {
                    const auto ma = detailsA->modified.value_or(0);
                    const auto mb = detailsB->modified.value_or(0);
                    c = ma == mb ? 0 : (ma < mb ? -1 : 1);
                }
                if (c != 0) return c;
            }
        }
        if (const int c = NaturalCompare(nameA, nameB); c != 0) return c;
        // Separates names that NaturalCompare holds equal, such as "A" and "a", so that they keep
        // a fixed order.
        if (const int c = nameA.compare(nameB); c != 0) return c < 0 ? -1 : 1;
        if (kindA != kindB) return kindA < kindB ? -1 : 1;
        // A list that ends here sorts before one that goes deeper: counts 1 and 3 give -1.
        if (countA == 1 || countB == 1) return countA == countB ? 0 : (countA == 1 ? -1 : 1);
        // Name and kind are equal at this point, so binding itemA serves both lists. If it fails,
        // deeper levels are ordered without details.
        folder = folder ? folder->BindItem(itemA) : nullptr;
        restA = CShellPidl::GetNextItemID(restA);
        restB = CShellPidl::GetNextItemID(restB);
    }
}

}  // namespace brisquel::controls
