/*
 * Checks the conversions between list rows and stored cap values in both directions, and the
 * integer rounding of the rectangle helpers.
 */
#include "designer/editor/properties/PropertyMappings.h"

#include <gtest/gtest.h>

namespace brisquel::designer {
namespace {

TEST(PropertyMappingsTest, ArrowIndexAndLineCapMapBothWays) {
    const std::pair<int, std::uint32_t> table[] = {{0, 16}, {1, 20}, {2, 241}, {3, 242}, {4, 19}, {5, 18}};
    for (const auto& [index, cap] : table) {
        EXPECT_EQ(ArrowIndexToCap(index), cap);
        EXPECT_EQ(CapToArrowIndex(cap), index);
    }
    // An unknown row or cap falls back to the first pair, 0 and 16.
    EXPECT_EQ(ArrowIndexToCap(9), 16u);
    EXPECT_EQ(CapToArrowIndex(17), 0);
}

TEST(PropertyMappingsTest, CapListAndDashCapMapBothWays) {
    const std::pair<int, std::uint32_t> table[] = {{0, 0}, {1, 2}, {2, 3}};
    for (const auto& [index, cap] : table) {
        EXPECT_EQ(CapListToDashCap(index), cap);
        EXPECT_EQ(DashCapToCapList(cap), index);
    }
    EXPECT_EQ(CapListToDashCap(-1), 0u);
    EXPECT_EQ(DashCapToCapList(1), 0);
}

TEST(PropertyMappingsTest, SquaresAndCentresHalveTowardZero) {
    // 4.725 times 300 is about 1417, and half of that is cut to 708.
    EXPECT_EQ(DiameterSquare(4.725, 300, 300), (LabelRect{-708, -708, 708, 708}));
    EXPECT_EQ(CentredOnOrigin({10, 20, 13, 25}), (LabelRect{-1, -2, 1, 2}));
    // Swapped sides stay swapped: -3 halves to -1, not -2.
    EXPECT_EQ(CentredOnOrigin({13, 25, 10, 20}), (LabelRect{1, 2, -1, -2}));
}

}  // namespace
}  // namespace brisquel::designer
