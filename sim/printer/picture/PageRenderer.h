#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/printer/decoder/PrintSimulator.h"

// Renders the dots of a decoded page as an RGB picture at `dpi`, each ink plane
// composited in its ink's colour, at the resolutions of the page's mode code.
struct RenderedPage {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

RenderedPage RenderPage(const brisquel::sim::printer::PrintedPage& page, unsigned dpi);

// Every page rendered as above, one below the other on a white picture as wide as the
// widest page.
RenderedPage RenderPages(std::span<const brisquel::sim::printer::PrintedPage> pages, unsigned dpi);
