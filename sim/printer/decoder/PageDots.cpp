/*
 * Stores the counts in three levels: a plane holds bands, a band holds tile slots, and a slot gets
 * its tile when a dot first lands there. Adding a dot tries the existing tile through Find, falls
 * back to Cell, which reserves bytes before each growth, and then remembers the tile for the next
 * dot. The iterator walks the same levels and stops at nonzero cells.
 */
#include "sim/printer/decoder/PageDots.h"

#include <algorithm>

namespace brisquel::sim::printer {

namespace {

// Grows `items` (whose front has index `first`) so that it holds index `wanted`; new items
// are default-made. Returns how many were added.
template <typename T>
size_t GrowTo(std::vector<T>& items, int& first, int wanted) {
    if (items.empty()) {
        items.resize(1);
        first = wanted;
        return 1;
    }
    // Widened to 64 bits because the difference of two ints can overflow an int.
    const int64_t offset = int64_t{wanted} - first;
    // Growing at the front shifts the old items back: with indexes 3 to 4 held and 1 wanted, two
    // items are added and the range becomes 1 to 4. Moving the slots leaves the tiles themselves
    // at their addresses.
    if (offset < 0) {
        const size_t added = static_cast<size_t>(-offset);
        std::vector<T> grown(added + items.size());
        std::move(items.begin(), items.end(), grown.begin() + static_cast<std::ptrdiff_t>(added));
        items = std::move(grown);
        first = wanted;
        return added;
    }
    if (static_cast<uint64_t>(offset) < items.size()) return 0;
    // With indexes 3 to 4 held and 7 wanted, the offset is 4 and 4 + 1 - 2 = 3 items are added.
    const size_t added = static_cast<size_t>(offset) + 1 - items.size();
    items.resize(items.size() + added);
    return added;
}

// Items GrowTo would add, without adding them.
template <typename T>
size_t GrowthTo(const std::vector<T>& items, int first, int wanted) {
    // These cases must match GrowTo's, or the bytes reserved in Cell would differ from the growth
    // that follows.
    if (items.empty()) return 1;
    const int64_t offset = int64_t{wanted} - first;
    if (offset < 0) return static_cast<size_t>(-offset);
    if (static_cast<uint64_t>(offset) < items.size()) return 0;
    return static_cast<size_t>(offset) + 1 - items.size();
}

}  // namespace

bool PageDots::Reserve(size_t bytes) {
    // Compares with the remaining room instead of adding first, since the sum could wrap. bytes_
    // stays at or below maxBytes_, so the subtraction cannot.
    if (bytes > maxBytes_ - bytes_) return false;
    bytes_ += bytes;
    return true;
}

uint8_t* PageDots::Cell(int planeIndex, int row, int column) {
    Plane& plane = planes_[planeIndex];
    // The shift rounds down, so negative positions work too: row -1 falls in tile row -1, and
    // CellOffset places it in that tile's row 63.
    const int tileRow = row >> kTileRowBits, tileColumn = column >> kTileColumnBits;
    const size_t newBands = GrowthTo(plane.bands, plane.firstBand, tileRow);
    // The division rejects a count whose byte size would overflow the multiplication. If a later
    // step hits the cap, bands already added stay in place and stay counted.
    if (newBands > maxBytes_ / sizeof(Band) || !Reserve(newBands * sizeof(Band))) return nullptr;
    GrowTo(plane.bands, plane.firstBand, tileRow);
    Band& band = plane.bands[static_cast<size_t>(int64_t{tileRow} - plane.firstBand)];
    const size_t newSlots = GrowthTo(band.tiles, band.firstTile, tileColumn);
    if (newSlots > maxBytes_ / sizeof(band.tiles[0]) || !Reserve(newSlots * sizeof(band.tiles[0])))
        return nullptr;
    GrowTo(band.tiles, band.firstTile, tileColumn);
    std::unique_ptr<Tile>& tile = band.tiles[static_cast<size_t>(int64_t{tileColumn} - band.firstTile)];
    if (!tile) {
        if (!Reserve(kTileBytes)) return nullptr;
        tile = std::make_unique<Tile>(kTileBytes, 0);
    }
    return tile->data() + CellOffset(row, column);
}

// Allocates nothing: null means an invalid plane or a position with no tile yet. A non-null cell
// may still hold 0.
const uint8_t* PageDots::Find(int planeIndex, int row, int column) const {
    if (planeIndex < 0 || planeIndex >= kPlanes) return nullptr;
    const Plane& plane = planes_[planeIndex];
    const int64_t b = int64_t{row >> kTileRowBits} - plane.firstBand;
    if (b < 0 || static_cast<uint64_t>(b) >= plane.bands.size()) return nullptr;
    const Band& band = plane.bands[static_cast<size_t>(b)];
    const int64_t t = int64_t{column >> kTileColumnBits} - band.firstTile;
    if (t < 0 || static_cast<uint64_t>(t) >= band.tiles.size()) return nullptr;
    const Tile* tile = band.tiles[static_cast<size_t>(t)].get();
    if (!tile) return nullptr;
    return tile->data() + CellOffset(row, column);
}

bool PageDots::AddToAnotherTile(int plane, int row, int column) {
    if (plane < 0 || plane >= kPlanes) return false;
    // Most dots land in tiles that are already there.
    uint8_t* cell = const_cast<uint8_t*>(Find(plane, row, column));
    if (!cell) cell = Cell(plane, row, column);
    if (!cell) return false;
    LastTile& last = last_[plane];
    last.tileRow = row >> kTileRowBits;
    last.tileColumn = column >> kTileColumnBits;
    // Stores the start of the tile, not the cell, because Add applies CellOffset to it for the
    // next dot.
    last.cells = cell - CellOffset(row, column);
    Count(cell, row, column);
    return true;
}

unsigned PageDots::Times(int plane, int row, int column) const {
    const uint8_t* cell = Find(plane, row, column);
    return cell ? *cell : 0;
}

PageDots::const_iterator PageDots::begin() const {
    const_iterator it(this, 0);
    it.SkipEmpty();
    return it;
}

// Leaves a valid cell in place if it is nonzero. When a level runs out, the lower indexes return
// to 0, so an exhausted iterator has plane kPlanes and zeros elsewhere, exactly what end()
// compares equal to.
void PageDots::const_iterator::SkipEmpty() {
    while (plane_ < kPlanes) {
        const Plane& plane = dots_->planes_[plane_];
        if (band_ < plane.bands.size()) {
            const Band& band = plane.bands[band_];
            if (tile_ < band.tiles.size()) {
                if (const Tile* tile = band.tiles[tile_].get()) {
                    const auto found = std::find_if(tile->begin() + static_cast<std::ptrdiff_t>(cell_),
                                                    tile->end(), [](uint8_t v) { return v != 0; });
                    cell_ = static_cast<size_t>(found - tile->begin());
                    if (cell_ < kTileBytes) return;
                }
                ++tile_;
                cell_ = 0;
                continue;
            }
            ++band_;
            tile_ = cell_ = 0;
            continue;
        }
        ++plane_;
        band_ = tile_ = cell_ = 0;
    }
}

// Reverses the tile split: in band -1 and tile 0, cell 16383 gives row -64 + 63 = -1 and column
// 255. It must not be called on end().
PageDots::value_type PageDots::const_iterator::operator*() const {
    const Plane& plane = dots_->planes_[plane_];
    const Band& band = plane.bands[band_];
    const int row =
        (plane.firstBand + static_cast<int>(band_)) * kTileRows + static_cast<int>(cell_ / kTileColumns);
    const int column =
        (band.firstTile + static_cast<int>(tile_)) * kTileColumns + static_cast<int>(cell_ % kTileColumns);
    return {{plane_, row, column}, (*band.tiles[tile_])[cell_]};
}

PageDots::const_iterator& PageDots::const_iterator::operator++() {
    // May step just past the tile's last cell; SkipEmpty then searches an empty range and moves on
    // to the next tile.
    ++cell_;
    SkipEmpty();
    return *this;
}

}  // namespace brisquel::sim::printer
