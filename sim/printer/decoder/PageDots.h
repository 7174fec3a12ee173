#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

// How often each dot position of a decoded page was printed, per ink plane. The counts live
// in a dense raster made of tiles that are allocated where dots land, so a page grows with
// the area it covers in any direction (rows and columns may be negative), never past a cap
// on the bytes it holds. Reads like a map from (plane, row, column) to the times printed:
// `count(key)` is 0 or 1 and iteration yields the printed positions only. Not thread-safe.
namespace brisquel::sim::printer {

class PageDots {
public:
    static constexpr int kPlanes = 7;          // 0-2 colour head, 3 black head, 4-6 photo head
    static constexpr int kTileRowBits = 6;     // tiles of 64 rows
    static constexpr int kTileColumnBits = 8;  // by 256 columns
    static constexpr int kTileRows = 1 << kTileRowBits;
    static constexpr int kTileColumns = 1 << kTileColumnBits;
    static constexpr size_t kTileBytes = size_t{kTileRows} * kTileColumns;

    using Key = std::tuple<int, int, int>;  // (plane, row, column)
    using value_type = std::pair<Key, int>;

    explicit PageDots(size_t maxBytes) : maxBytes_(maxBytes) {}

    // Counts one more printing of a dot (a count stays at 255 once there). False, with
    // nothing counted, for a plane outside 0-6 or when the raster would outgrow its cap.
    bool Add(int plane, int row, int column) {
        // Inline for the common case: the dot lands in the plane's tile of the dot before.
        if (plane >= 0 && plane < kPlanes) {
            const LastTile& last = last_[plane];
            if (last.cells && row >> kTileRowBits == last.tileRow &&
                column >> kTileColumnBits == last.tileColumn) {
                Count(last.cells + CellOffset(row, column), row, column);
                return true;
            }
        }
        return AddToAnotherTile(plane, row, column);
    }
    unsigned Times(int plane, int row, int column) const;
    size_t count(const Key& key) const {
        return Times(std::get<0>(key), std::get<1>(key), std::get<2>(key)) != 0 ? 1 : 0;
    }
    size_t size() const { return printed_; }  // distinct printed positions
    bool empty() const { return printed_ == 0; }
    size_t MemoryBytes() const { return bytes_; }  // tiles and their index
    size_t MaxBytes() const { return maxBytes_; }

    // Smallest box holding every printed dot of all planes, bounds inclusive; all 0 when empty.
    struct Extent {
        int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    };
    Extent Bounds() const { return extent_; }

    // Visits the printed positions plane by plane, tile by tile.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PageDots::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        value_type operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& o) const {
            return plane_ == o.plane_ && band_ == o.band_ && tile_ == o.tile_ && cell_ == o.cell_;
        }

    private:
        friend class PageDots;
        const_iterator(const PageDots* dots, int plane) : dots_(dots), plane_(plane) {}
        void SkipEmpty();  // moves to the first printed position at or after the current one

        const PageDots* dots_ = nullptr;
        int plane_ = kPlanes;
        size_t band_ = 0, tile_ = 0, cell_ = 0;
    };
    const_iterator begin() const;
    const_iterator end() const { return const_iterator(this, kPlanes); }

    // Calls visit(row, firstColumn, counts) for every row of every tile of `plane`, where
    // counts[i] is the times column firstColumn + i was printed. Rows come in the order the
    // iterator yields their dots (band by band, each band tile by tile), without building a
    // key per dot; a row may be all zeros.
    template <typename Visit>
    void ForEachTileRow(int plane, Visit&& visit) const {
        const Plane& p = planes_[plane];
        for (size_t b = 0; b < p.bands.size(); ++b) {
            const Band& band = p.bands[b];
            const int firstRow = (p.firstBand + static_cast<int>(b)) * kTileRows;
            for (size_t t = 0; t < band.tiles.size(); ++t) {
                const Tile* tile = band.tiles[t].get();
                if (!tile) continue;
                const int firstColumn = (band.firstTile + static_cast<int>(t)) * kTileColumns;
                for (int r = 0; r < kTileRows; ++r)
                    visit(firstRow + r, firstColumn,
                          std::span<const uint8_t, kTileColumns>(tile->data() + size_t(r) * kTileColumns,
                                                                 kTileColumns));
            }
        }
    }

private:
    using Tile = std::vector<uint8_t>;  // kTileRows x kTileColumns counts, row by row
    struct Band {                       // one row of tiles
        int firstTile = 0;              // tile column of tiles.front()
        std::vector<std::unique_ptr<Tile>> tiles;
    };
    struct Plane {
        int firstBand = 0;  // tile row of bands.front()
        std::vector<Band> bands;
    };

    uint8_t* Cell(int plane, int row, int column);  // grows the raster; null past the cap
    const uint8_t* Find(int plane, int row, int column) const;
    bool Reserve(size_t bytes);

    // The tile each plane's last dot went to: a swath's dots come nozzle by nozzle, mostly
    // into the tile of the plane's dot before. Tiles never move once made; a page moved from
    // forgets them.
    struct LastTile {
        int tileRow = 0, tileColumn = 0;
        uint8_t* cells = nullptr;
        LastTile() = default;
        LastTile(LastTile&& o) noexcept
            : tileRow(o.tileRow), tileColumn(o.tileColumn), cells(std::exchange(o.cells, nullptr)) {}
        LastTile& operator=(LastTile&& o) noexcept {
            tileRow = o.tileRow;
            tileColumn = o.tileColumn;
            cells = std::exchange(o.cells, nullptr);
            return *this;
        }
    };
    static size_t CellOffset(int row, int column) {
        return size_t(row & (kTileRows - 1)) * kTileColumns + size_t(column & (kTileColumns - 1));
    }
    bool AddToAnotherTile(int plane, int row, int column);
    void Count(uint8_t* cell, int row, int column) {
        if (*cell == 0) {
            if (printed_ == 0) {
                extent_ = {row, row, column, column};
            } else {
                extent_.firstRow = std::min(extent_.firstRow, row);
                extent_.lastRow = std::max(extent_.lastRow, row);
                extent_.firstColumn = std::min(extent_.firstColumn, column);
                extent_.lastColumn = std::max(extent_.lastColumn, column);
            }
            ++printed_;
        }
        if (*cell != 255) ++*cell;
    }

    size_t maxBytes_;
    size_t bytes_ = 0;
    size_t printed_ = 0;
    Extent extent_;
    Plane planes_[kPlanes];
    LastTile last_[kPlanes];
};

}  // namespace brisquel::sim::printer
