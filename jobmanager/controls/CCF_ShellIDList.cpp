/*
 * Checks, stores and reads back identifier lists, the parent at index 0. PidlSize is the one
 * walker: AddPidl and Load both use it to find where a list ends, so pidls_ holds only well-formed
 * lists that Store can write unchecked.
 */
#include "jobmanager/controls/CCF_ShellIDList.h"

namespace brisquel::controls {
namespace {

std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

}  // namespace

std::optional<std::size_t> CCF_ShellIDList::PidlSize(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    for (;;) {
        // at never passes the size, so the subtraction cannot wrap. The bytes 03 00 AA 00 00 give
        // 5: one 3-byte item and the terminator.
        if (bytes.size() - at < 2) return std::nullopt;
        const std::size_t itemSize = bytes[at] | (bytes[at + 1] << 8);
        if (itemSize == 0) return at + 2;
        if (itemSize < 2 || itemSize > bytes.size() - at) return std::nullopt;
        at += itemSize;
    }
}

bool CCF_ShellIDList::AddPidl(std::span<const std::uint8_t> pidl) {
    const auto size = PidlSize(pidl);
    if (!size) return false;
    pidls_.emplace_back(pidl.begin(), pidl.begin() + static_cast<std::ptrdiff_t>(*size));
    return true;
}

void CCF_ShellIDList::Store(archive::Writer& writer) const {
    if (pidls_.size() < 2) return;
    const std::size_t n = pidls_.size();
    // The parent is left out of the count but has an offset.
    writer.WriteU32(static_cast<std::uint32_t>(n - 1));
    // Offsets count from the block's start: for n = 3, 4 count bytes + 12 offset bytes + 4 zero
    // bytes put the first list at 20.
    std::size_t offset = 4 * n + 8;
    for (const Pidl& pidl : pidls_) {
        writer.WriteU32(static_cast<std::uint32_t>(offset));
        offset += pidl.size();
    }
    writer.WriteU32(0);
    for (const Pidl& pidl : pidls_) writer.WriteBytes(pidl);
}

bool CCF_ShellIDList::Load(archive::Reader& reader) {
    const auto block = reader.ReadBytes(reader.Remaining());
    if (block.size() < 4) return false;
    const std::uint32_t items = U32At(block, 0);
    // The parent and the items each need an offset, so the count is bounded by the block.
    if (items >= (block.size() - 4) / 4) return false;
    const std::size_t n = std::size_t{items} + 1;
    // Filled apart and moved in at the end, so a failure midway leaves the old lists untouched.
    std::vector<Pidl> pidls;
    pidls.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t offset = U32At(block, 4 + 4 * i);
        if (offset >= block.size()) return false;
        const auto rest = block.subspan(offset);
        const auto size = PidlSize(rest);
        if (!size) return false;
        pidls.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(*size));
    }
    pidls_ = std::move(pidls);
    return true;
}

}  // namespace brisquel::controls
