#pragma once

#include <optional>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace brisquel::test {

// Which of several renderings of one label a printed disc shows, where they differ only in
// a small part (a serial number): the renderings are reduced to `block` squares, the squares
// where any of them differs from the first are the region judged, and each rendering's mean
// difference from the print in that region (the print placed by `placement`, found for the
// whole label) is given, in rendering order. Nothing when the renderings do not differ.
std::optional<std::vector<double>> RegionDifferences(const Rgb_Picture& printed,
                                                     const std::vector<Rgb_Picture>& renderings,
                                                     unsigned block, const PictureMatch& placement);

}  // namespace brisquel::test
