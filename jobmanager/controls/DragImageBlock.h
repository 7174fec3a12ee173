#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brisquel::controls {

// The geometry of dragged list rows that a drop target draws its drag image from (all
// values 32-bit little-endian): view type, row count, one 40-byte record per row (label
// rectangle, icon rectangle, drag start point), then 16 bytes about the dragged row.
struct DragImageRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const DragImageRect&) const = default;
};

struct DragImageRow {
    DragImageRect label;
    DragImageRect icon;
    std::int32_t startX = 0, startY = 0;
    bool operator==(const DragImageRow&) const = default;
};

struct DragImageBlock {
    std::uint32_t viewType = 1;
    std::vector<DragImageRow> rows;
    // Icon left of the dragged row, its label right plus icon right, its icon top, and the
    // sum of the recorded rows' icon bottoms.
    std::array<std::int32_t, 4> tail{};

    // The header counts the rows that the block really holds, so a reader never takes the
    // bytes behind the records for a row.
    std::vector<std::uint8_t> Write() const;
    // Nullopt when the block is shorter than its header and the rows it announces.
    static std::optional<DragImageBlock> Read(std::span<const std::uint8_t> bytes);
};

}  // namespace brisquel::controls
