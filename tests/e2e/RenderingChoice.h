#pragma once

#include <optional>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace brisquel::test {

// How well a printed disc shows each of several renderings of one label that differ only in
// a small part (a serial number). The region judged is where any rendering differs from the
// first; there the print's brightness (averaged over `block` x `block` dots) is correlated
// with each rendering's, the print laid on the rendering at `shiftX`, `shiftY` dots give or
// take a few (the whole label's placement, found coarser), so that the printer's colour
// management and dot patterns do not count, only the shapes. Gives one correlation (-1 to 1)
// per rendering, in order; nothing when the renderings do not differ or do not fit the print.
std::optional<std::vector<double>> RegionCorrelations(const Rgb_Picture& printed,
                                                      const std::vector<Rgb_Picture>& renderings,
                                                      unsigned block, int shiftX, int shiftY);

}  // namespace brisquel::test
