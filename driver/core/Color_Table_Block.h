#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace brisquel::core {

// A read-only view of a "CTABLEBLOCK" colour-table block: a header word H (directory
// length), the directory (dimension count n, n sizes, then as many table offsets and table
// lengths as the sizes multiply to) and the table data from H + 4 on. All words are
// little-endian u32. Every read is bounded by the block: a table is handed out only when its
// whole extent lies inside the data.
class Color_Table_Block {
public:
    // Null when the header or the directory do not fit the block.
    static std::optional<Color_Table_Block> Parse(std::span<const uint8_t> block);

    uint32_t Dimension_Count() const { return static_cast<uint32_t>(sizes_.size()); }
    uint32_t Dimension_Size(uint32_t d) const { return sizes_[d]; }

    // The table of a five-value key, `size` bytes long. Null when the block does not have
    // five dimensions, a key value lies outside its dimension, or the table does not fit.
    std::optional<std::span<const uint8_t>> Lookup(const std::array<int64_t, 5>& key, size_t size) const;

private:
    Color_Table_Block() = default;
    uint32_t Word(size_t offset) const;

    std::span<const uint8_t> block_;
    std::vector<uint32_t> sizes_;
    size_t offsetsAt_ = 0;
    size_t dataStart_ = 0;
};

// The colour-data file (a "CTABLEBLOCK" block on its own, e.g. clr1.ctb) held in memory for
// the life of a printer. Loading fails for a missing, unreadable or oversized file, or one
// whose header and directory do not fit.
class Color_Data_File {
public:
    static std::unique_ptr<Color_Data_File> Load(const char* path);
    std::span<const uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace brisquel::core
