#pragma once

#include <cstdint>
#include <vector>

namespace brisquel::formatter {

enum HeadType : uint8_t { kColourHead = 1, kBlackHead = 2, kPhotoHead = 5 };

// Direction policy of a head: alternate, or always one direction.
enum class DirectionPolicy : uint8_t { None = 0, Forward = 1, Backward = 2, Alternate = 3 };

// The pass scheme of one page: which head prints on which pass, the paper advances, the
// mask kinds of each plane role and the print directions.
struct Mode_Scheme {
    std::vector<uint8_t> schedule;      // head type per slot
    std::vector<uint8_t> edgeSchedule;  // scaled pages at their edges
    uint16_t advance[2] = {0, 0};
    uint16_t edgeAdvance[2] = {0, 0};
    uint8_t passesPerCycle = 1;
    uint8_t maskColour[3] = {0, 0, 0};
    uint8_t maskSecondBit = 0;
    uint8_t maskPhoto = 0;
    uint8_t maskBlack = 0;
    uint8_t maskBlackAlt = 0;
    DirectionPolicy dirColour = DirectionPolicy::None;
    DirectionPolicy dirBlack = DirectionPolicy::None;
    DirectionPolicy dirPhoto = DirectionPolicy::None;
    bool skipBlank = false;
    uint16_t Band() const;
};

struct Mode_Page {
    unsigned modeCode = 1;
    unsigned rasterType = 10;
    unsigned mediaClass = 0;
    unsigned documentClass = 0;
    unsigned printerModel = 0;
    bool scaled = false;
};

Mode_Scheme SchemeFor(const Mode_Page& page);

// Per-mode resolutions and geometry (fixed tables).
struct Mode_Geometry {
    unsigned horizontalResolution;  // data resolution of a raster line
    unsigned inputRowResolution;
    unsigned rowResolution;
    unsigned fifthResolution;
    unsigned phases;  // horizontal sub-positions
    unsigned positionUnitsPerColumn;
    unsigned rowsPerNozzle;  // row resolution / nozzle pitch
    unsigned internalRowsPerInputRow;
    unsigned feedPerRow;  // 1/1200 inch per internal row
    std::vector<uint8_t> subPositions;
};

Mode_Geometry GeometryFor(unsigned modeCode);

}  // namespace brisquel::formatter
