#pragma once

#include <cstdint>
#include <vector>

// A deterministic synthetic disc label: a 4.9-inch disc with bleed on a square page, a
// radial and angular colour gradient, optional fixed-seed noise, strokes of "text" and a
// clear centre hole; white outside the disc. RGB, rows packed.
struct Disc_Label {
    uint32_t size = 0;  // pixels per side
    std::vector<uint8_t> rgb;
};

Disc_Label Make_Disc_Label(uint32_t dpi, bool noise = true);
