/*
 * Supplies carriage and page values per printer model and derives carriage positions from them.
 * The methods read the table they are called on, so positions are comparable only when they come
 * from the same model's table.
 */
#pragma once

#include <cstdint>

namespace brisquel::formatter {

// Carriage and page constants of a printer model (positions in 1/4800 inch, vertical 1/1200).
struct Model_Constants {
    int32_t leftOffset, topOffset, rightService, leftService, carriageBase, travelSpan;
    int32_t colourHeadOffset, blackHeadOffset;
    uint16_t originEnvelope[2], originSizeOne[2], originMedia[2], originOther[2];
    int32_t monoBase, colourBase, alignmentStep;

    static constexpr int32_t kHome = 8192;
    static constexpr int32_t kStep = 32;
    static constexpr int32_t kFastMove = 3600;

    static const Model_Constants& For(unsigned model) {
        // The values are matched to fields by position, so a field moved or inserted above shifts
        // the later ones. The m2 table differs from this one only in leftOffset.
        static const Model_Constants m0{-40,        5,          62908, 13024,      10140,
                                        54718,      3024,       3024,  {650, 460}, {400, 460},
                                        {400, 445}, {300, 443}, 15,    12,         12};
        static const Model_Constants m2{25,         5,          62908, 13024,      10140,
                                        54718,      3024,       3024,  {650, 460}, {400, 460},
                                        {400, 445}, {300, 443}, 15,    12,         12};
        static const Model_Constants m1{56,         36,         66848, 14496,      12077,
                                        58684,      4240,       4240,  {600, 432}, {400, 422},
                                        {400, 422}, {350, 417}, 16,    10,         8};
        // Model numbers other than 0 and 2 all get m1.
        return model == 0 ? m0 : model == 2 ? m2 : m1;
    }
    // For model 0 this gives 10140 + 8192 = 18332.
    int32_t PrintOrigin() const { return carriageBase + kHome; }
    int32_t RightLimit() const { return kHome + travelSpan; }
    int32_t Lowest() const { return leftService - 100; }
};

}  // namespace brisquel::formatter
