#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// Item identifier lists in the CIDA form: the parent folder's list first, then the dragged
// items' lists relative to it. An identifier list is a run of items (a 16-bit size that
// counts itself, then the item's bytes) ended by a 16-bit zero.
class CCF_ShellIDList : public CCF_Data {
public:
    using Pidl = std::vector<std::uint8_t>;

    // The byte size of the identifier list at the start of `bytes`, terminator included,
    // or nullopt when it runs past the end (or holds an item shorter than its size field).
    static std::optional<std::size_t> PidlSize(std::span<const std::uint8_t> bytes);

    // Takes a copy of the list up to and with its terminator; false for a malformed list.
    bool AddPidl(std::span<const std::uint8_t> pidl);
    // Null when the index lies beyond the end.
    const Pidl* GetPidl(std::size_t index) const { return index < pidls_.size() ? &pidls_[index] : nullptr; }
    std::size_t GetCount() const { return pidls_.size(); }

    // Writes nothing unless there are at least the parent and one item. The offsets table
    // is followed by four zero bytes before the lists.
    void Store(archive::Writer& writer) const override;
    // Reads the rest of the reader's data as one block, as another program may have put it
    // there: every offset must lie inside the block and every list must end inside it;
    // otherwise nothing is taken and the answer is false.
    bool Load(archive::Reader& reader) override;

private:
    std::vector<Pidl> pidls_;
};

}  // namespace brisquel::controls
