/*
 * Reads a colour-table block in place and loads one from a file. Parse proves that the whole
 * directory lies inside the block before it returns a view; Lookup relies on that for its word
 * reads and checks the table's own extent itself. The view owns no table bytes, so the block's
 * memory has to outlive it and the spans it hands out.
 */
#include "driver/core/Color_Table_Block.h"

#include <fstream>

namespace brisquel::core {

namespace {
// Far above any real block (a few hundred kilobytes); refuses to read devices or huge files.
constexpr uint64_t kMaxFileBytes = 256ull << 20;
}  // namespace

// Does no bounds check: callers must know that offset + 3 lies inside the block.
uint32_t Color_Table_Block::Word(size_t offset) const {
    return uint32_t(block_[offset]) | uint32_t(block_[offset + 1]) << 8 | uint32_t(block_[offset + 2]) << 16 |
           uint32_t(block_[offset + 3]) << 24;
}

std::optional<Color_Table_Block> Color_Table_Block::Parse(std::span<const uint8_t> block) {
    Color_Table_Block b;
    b.block_ = block;
    if (block.size() < 4) return std::nullopt;
    const uint64_t directoryBytes = b.Word(0);
    if (4 + directoryBytes > block.size() || directoryBytes < 4) return std::nullopt;
    const uint64_t n = b.Word(4);
    // Tested before the reserve below, so a corrupt count cannot ask for more sizes than the
    // directory holds.
    if (4 * (1 + n) > directoryBytes) return std::nullopt;
    uint64_t entries = 1;
    b.sizes_.reserve(n);
    for (uint64_t d = 0; d < n; ++d) {
        const uint32_t size = b.Word(8 + 4 * d);
        b.sizes_.push_back(size);
        // Both factors are below 2^32, so the 64-bit product cannot wrap before the check. A size
        // of 0 makes entries 0, and Lookup then refuses every key.
        entries *= size;
        if (entries > directoryBytes) return std::nullopt;  // cannot fit: stop before overflow
    }
    if (4 * (1 + n + 2 * entries) > directoryBytes) return std::nullopt;
    b.offsetsAt_ = 8 + 4 * n;
    b.dataStart_ = 4 + directoryBytes;
    return b;
}

std::optional<std::span<const uint8_t>> Color_Table_Block::Lookup(const std::array<int64_t, 5>& key,
                                                                  size_t size) const {
    if (sizes_.size() != 5) return std::nullopt;
    uint64_t index = 0;
    for (size_t d = 0; d < 5; ++d) {
        if (key[d] < 0 || key[d] >= sizes_[d]) return std::nullopt;
        // The last key value varies fastest: sizes 4, 6, 3, 4, 2 and key 2, 0, 1, 1, 0 give 2, 12,
        // 37, 149, 298.
        index = index * sizes_[d] + static_cast<uint64_t>(key[d]);
    }
    const uint64_t offset = Word(offsetsAt_ + 4 * index);
    const uint64_t dataBytes = block_.size() - dataStart_;
    // Testing offset first keeps the subtraction from wrapping.
    if (offset > dataBytes || size > dataBytes - offset) return std::nullopt;
    return block_.subspan(dataStart_ + offset, size);
}

std::unique_ptr<Color_Data_File> Color_Data_File::Load(const char* path) {
    if (!path || !*path) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // tellg gives -1 on failure, which is refused here along with an empty file.
    if (length <= 0 || static_cast<uint64_t>(length) > kMaxFileBytes) return nullptr;
    in.seekg(0);
    auto file = std::make_unique<Color_Data_File>();
    file->bytes_.resize(static_cast<size_t>(length));
    if (!in.read(reinterpret_cast<char*>(file->bytes_.data()), length)) return nullptr;
    if (!Color_Table_Block::Parse(file->bytes_)) return nullptr;
    return file;
}

}  // namespace brisquel::core
