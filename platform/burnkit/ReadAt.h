#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brisquel::burnkit {

// Reads exactly `into.size()` bytes of the open file `fd` from `offset`, going on after short
// reads and interrupted ones; false when the file ends first or a read fails.
bool ReadAt(int fd, std::uint64_t offset, std::span<unsigned char> into);

}  // namespace brisquel::burnkit
