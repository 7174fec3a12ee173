// Identifier-list arithmetic. Builds without Qt (the fuzz tree compiles it directly).
#include <algorithm>

#include "jobmanager/controls/CShellPidl.h"

namespace brisquel::controls {
namespace {

constexpr std::size_t kMinItemSize = 3;  // size field and kind byte

std::size_t ItemSizeAt(PidlView pidl, std::size_t at) {
    // The size is stored low byte first and counts its own two bytes: 2C 01 gives 0x012C = 300.
    // The caller makes sure that two bytes remain at `at`.
    return pidl[at] | (std::size_t{pidl[at + 1]} << 8);
}

// Offsets of the items of a valid list; empty for a null or malformed one.
bool Walk(PidlView pidl, std::vector<std::size_t>* offsets, std::size_t* size) {
    // Offsets are pushed as they are found, so after a false result the vector may hold the items
    // before the bad one, and `size` is not written. Use both only after true.
    std::size_t at = 0;
    for (;;) {
        // `at` never passes the end, because each item is checked against the bytes that remain,
        // so the subtraction cannot wrap.
        if (pidl.size() < 2 || pidl.size() - at < 2) return false;
        const std::size_t item = ItemSizeAt(pidl, at);
        if (item == 0) {
            *size = at + 2;
            return true;
        }
        // The lower bound also makes every round move forward. An item may fill the remaining
        // bytes exactly; the next round then fails for want of a terminator.
        if (item < kMinItemSize || item > pidl.size() - at) return false;
        if (offsets) offsets->push_back(at);
        at += item;
    }
}

Pidl Terminated(PidlView items) {
    Pidl out(items.begin(), items.end());
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace

std::size_t CShellPidl::GetPidlSize(PidlView pidl) {
    std::size_t size = 0;
    return Walk(pidl, nullptr, &size) ? size : 0;
}

PidlView CShellPidl::GetNextItemID(PidlView pidl) {
    std::size_t size = 0;
    if (!Walk(pidl, nullptr, &size) || size == 2) return {};
    // The result is a view into the caller's bytes. After the last item it is the bare terminator,
    // not null: for a list of one 3-byte item, size 5, it covers bytes 3 and 4.
    return pidl.subspan(ItemSizeAt(pidl, 0), size - ItemSizeAt(pidl, 0));
}

std::size_t CShellPidl::GetItemCount(PidlView pidl) {
    std::vector<std::size_t> offsets;
    std::size_t size = 0;
    return Walk(pidl, &offsets, &size) ? offsets.size() : 0;
}

Pidl CShellPidl::CopyPidl(PidlView pidl) {
    const std::size_t size = GetPidlSize(pidl);
    // Bytes after the terminator are dropped, and a malformed list, with size 0, copies nothing.
    return Pidl(pidl.begin(), pidl.begin() + static_cast<std::ptrdiff_t>(size));
}

Pidl CShellPidl::ConcatPidls(PidlView a, PidlView b) {
    const std::size_t sizeA = GetPidlSize(a);
    const std::size_t sizeB = GetPidlSize(b);
    if (sizeB == 0) return CopyPidl(a);
    Pidl out;
    out.reserve(sizeA + sizeB);
    // Only the terminator of `b` may remain, or the result would end after `a`. Lists of 7 and 6
    // bytes give 5 + 6 = 11.
    if (sizeA >= 2) out.insert(out.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(sizeA - 2));
    out.insert(out.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(sizeB));
    return out;
}

Pidl CShellPidl::CopyLastItemID(PidlView pidl) {
    std::vector<std::size_t> offsets;
    std::size_t size = 0;
    if (!Walk(pidl, &offsets, &size)) return {};
    if (offsets.empty()) return {0, 0};
    const std::size_t at = offsets.back();
    return Terminated(pidl.subspan(at, ItemSizeAt(pidl, at)));
}

Pidl CShellPidl::CopyItemID(PidlView pidl, std::size_t n) {
    std::vector<std::size_t> offsets;
    std::size_t size = 0;
    if (!Walk(pidl, &offsets, &size) || offsets.empty()) return {};
    // With three items, n = 0 and n = 1 give index 0, n = 2 gives index 1, and n = 5 is cut to 3
    // and gives index 2.
    const std::size_t index = n == 0 ? 0 : std::min(n, offsets.size()) - 1;
    const std::size_t at = offsets[index];
    return Terminated(pidl.subspan(at, ItemSizeAt(pidl, at)));
}

Pidl CShellPidl::CopyFirstItems(PidlView pidl, std::size_t n) {
    std::vector<std::size_t> offsets;
    std::size_t size = 0;
    if (!Walk(pidl, &offsets, &size)) return {};
    if (n >= offsets.size()) return CopyPidl(pidl);
    // The offset of item n, counted from 0, is also the length of the n items before it. With
    // items of 3 and 4 bytes, n = 1 takes 3 bytes; n = 0 takes none and leaves the empty list.
    return Terminated(pidl.first(offsets[n]));
}

Pidl CShellPidl::ParentPidl(PidlView pidl) {
    const std::size_t count = GetItemCount(pidl);
    // A count of 0 does not tell a malformed list from an empty one, but the size does: the first
    // gives null, the second is its own parent.
    if (GetPidlSize(pidl) == 0) return {};
    return CopyFirstItems(pidl, count == 0 ? 0 : count - 1);
}

Pidl CShellPidl::MakeItemID(ItemKind kind, std::string_view name) {
    // The longest name is 0xFFFF - 3 = 65532 bytes.
    if (name.find('\0') != std::string_view::npos || name.size() + kMinItemSize > 0xFFFF) return {};
    const std::size_t size = name.size() + kMinItemSize;
    Pidl out;
    out.reserve(size + 2);
    // The size covers the header and the name but not the list terminator: the name "ab" gives 05
    // 00, the kind, 61 62, then 00 00.
    out.push_back(static_cast<std::uint8_t>(size & 0xFF));
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back(static_cast<std::uint8_t>(kind));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::optional<ItemKind> CShellPidl::ItemKindOf(PidlView pidl) {
    if (GetItemCount(pidl) == 0) return std::nullopt;
    // A count above 0 proves that the first item has at least three bytes, so the kind byte
    // exists.
    const std::uint8_t kind = pidl[2];
    if (kind < static_cast<std::uint8_t>(ItemKind::kFile) ||
        kind > static_cast<std::uint8_t>(ItemKind::kRamVolume))
        return std::nullopt;
    return static_cast<ItemKind>(kind);
}

std::string_view CShellPidl::ItemNameOf(PidlView pidl) {
    if (GetItemCount(pidl) == 0) return {};
    const std::size_t size = ItemSizeAt(pidl, 0);
    // The view points into the caller's bytes and has no terminating NUL. An item of size 3 has an
    // empty name.
    return {reinterpret_cast<const char*>(pidl.data()) + kMinItemSize, size - kMinItemSize};
}

}  // namespace brisquel::controls
