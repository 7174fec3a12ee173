/*
 * Maps numeric page settings to printable names and to a few facts about them: plane counts,
 * formatter size codes and colour-only sizes. Names and paper facts come from constant tables
 * indexed by the value, with the range tested first, so a number outside a table gives a fallback
 * instead of a bad read. Nothing here keeps state, and the names point at string literals, which
 * stay valid for the whole run.
 */
#include "driver/core/CoreTypes.h"

#include <array>

namespace brisquel::core {

namespace {

struct Paper_Entry {
    std::string_view name;
    // Not unique: Size_Postcard_4X6 and Size_Photo_4x6 both hold 19, so a code cannot be turned
    // back into one size.
    uint8_t formatterCode;
    bool colourOnly;
};

// The row number is the paper size value, so moving a row changes what the sizes it passes mean.
// Size 2, for example, is Size_Statement with code 16 and colourOnly true. With fewer rows than
// Paper_Size_Count this would still compile, leaving zeroed entries with empty names at the end.
constexpr std::array<Paper_Entry, Paper_Size_Count> kPaperSizes{{
    {"Size_Letter", 0, false},
    {"Size_A4", 6, false},
    {"Size_Statement", 16, true},
    {"Size_Legal", 1, false},
    {"Size_B5", 2, false},
    {"Size_Executive", 3, false},
    {"Size_A5", 4, false},
    {"Size_A6", 9, true},
    {"Size_Index_3X5", 18, false},
    {"Size_Banner_letter", 21, false},
    {"Size_Banner_A4", 20, false},
    {"Size_Postcard_4X6", 19, false},
    {"Size_Hagaki", 8, false},
    {"Size_Envelope_6_3_4", 24, true},
    {"Size_Envelope_9", 10, true},
    {"Size_Envelope_10", 11, true},
    {"Size_Envelope_DL", 12, true},
    {"Size_Envelope_C5", 13, true},
    {"Size_Envelope_C6", 15, true},
    {"Size_Envelope_B5", 14, true},
    {"Size_Envelope_7_3_4", 17, true},
    {"Size_A2", 23, true},
    {"Size_Chokei_3", 40, true},
    {"Size_Chokei_4", 41, true},
    {"Size_Chokei_40", 42, true},
    {"Size_Kakugata_3", 43, true},
    {"Size_Kakugata_4", 44, true},
    {"Size_Kakugata_5", 45, true},
    {"Size_Kakugata_6", 46, true},
    {"Size_Custom", 255, false},
    {"Size_EK_PH_001", 36, false},
    {"Size_EK_PH_011", 38, false},
    {"Size_custom_env", 253, true},
    {"Size_custom_banner", 254, false},
    {"Size_US_Half_Letter", 47, false},
    {"Size_US_Baronial_Envelope", 50, true},
    {"Size_US_5x8_Card", 48, false},
    {"Size_Photo_4x6", 19, false},
    {"Size_L", 51, false},
    {"Size_2L", 52, false},
}};

// N comes from the array, so adding a name widens the accepted range by itself.
template <size_t N>
std::string_view Pick(const std::array<std::string_view, N>& names, uint32_t value) {
    return value < N ? names[value] : std::string_view("Unknown");
}

}  // namespace

std::string_view Quality_Name(uint32_t quality) {
    static constexpr std::array<std::string_view, 5> names{"Draft", "Normal", "Presentation", "Best",
                                                           "Even_Better"};
    return Pick(names, quality);
}

std::string_view Document_Type_Name(uint32_t type) {
    static constexpr std::array<std::string_view, 3> names{"PHOTO", "GRAPHIC", "BUSINESS"};
    return Pick(names, type);
}

std::string_view Algorithm_Name(uint32_t algorithm) {
    static constexpr std::array<std::string_view, 5> names{
        "Quality_Diffusion_Algorithm", "Speed_Diffusion_Algorithm", "Bayer_Matrix_Algorithm",
        "Cluster_Matrix_Algorithm", "Automatic_Algorithm"};
    return Pick(names, algorithm);
}

std::string_view Inkset_Name(uint32_t inkset) {
    // Value 4 has its own entry, which reads the same as the out-of-range fallback.
    static constexpr std::array<std::string_view, 5> names{"Black", "CMY", "CMYK", "CMYKcm", "Unknown"};
    return Pick(names, inkset);
}

std::string_view Media_Type_Name(uint32_t type) {
    static constexpr std::array<std::string_view, 6> names{
        "Plain_paper", "Coated_paper", "Glossy_paper", "Transparency", "Iron_on_transfer", "Greeting_Card"};
    return Pick(names, type);
}

std::string_view Media_Source_Name(uint32_t source) {
    static constexpr std::array<std::string_view, 3> names{"Manual_Feed", "tray1", "tray2"};
    return Pick(names, source);
}

std::string_view Paper_Size_Name(uint32_t size) {
    return size < kPaperSizes.size() ? kPaperSizes[size].name : std::string_view("Unknown");
}

// Color_Selector multiplies this by the row length to size its plane buffer, so it must cover the
// planes the converter writes for the same ink set.
uint32_t Inkset_Planes(uint32_t inkset) {
    switch (inkset) {
        case Black:
            return 1;
        case CMY:
            return 3;
        case CMYK:
            return 4;
        case CMYKcm:
            return 6;
        default:
            return 0;
    }
}

// The fallback 0 is also Size_Letter's code, so the result alone does not reveal an unknown size.
uint8_t Formatter_Size_Code(uint32_t size) {
    return size < kPaperSizes.size() ? kPaperSizes[size].formatterCode : 0;
}

bool Is_Colour_Only_Size(uint32_t size) {
    return size < kPaperSizes.size() && kPaperSizes[size].colourOnly;
}

}  // namespace brisquel::core
