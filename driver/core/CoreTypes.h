#pragma once

#include <cstdint>
#include <string_view>

// The imaging core's vocabulary of print settings. The numbers are what the job block's
// codes translate into; the names appear in the trace files.
namespace brisquel::core {

enum Print_Quality : uint32_t { Draft = 0, Normal = 1, Presentation = 2, Best = 3, Even_Better = 4 };

enum Document_Type : uint32_t { PHOTO = 0, GRAPHIC = 1, BUSINESS = 2 };

enum Halftone_Algorithm : uint32_t {
    Quality_Diffusion_Algorithm = 0,
    Speed_Diffusion_Algorithm = 1,
    Bayer_Matrix_Algorithm = 2,
    Cluster_Matrix_Algorithm = 3,
    Automatic_Algorithm = 4,
};

enum Inkset : uint32_t { Black = 0, CMY = 1, CMYK = 2, CMYKcm = 3, Unknown = 4 };

enum Media_Type : uint32_t {
    Plain_paper = 0,
    Coated_paper = 1,
    Glossy_paper = 2,
    Transparency = 3,
    Iron_on_transfer = 4,
    Greeting_Card = 5,
};

enum Media_Source : uint32_t { Manual_Feed = 0, tray1 = 1, tray2 = 2 };

enum Paper_Size : uint32_t {
    Size_Letter = 0,
    Size_A4,
    Size_Statement,
    Size_Legal,
    Size_B5,
    Size_Executive,
    Size_A5,
    Size_A6,
    Size_Index_3X5,
    Size_Banner_letter,
    Size_Banner_A4,
    Size_Postcard_4X6,
    Size_Hagaki,
    Size_Envelope_6_3_4,
    Size_Envelope_9,
    Size_Envelope_10,
    Size_Envelope_DL,
    Size_Envelope_C5,
    Size_Envelope_C6,
    Size_Envelope_B5,
    Size_Envelope_7_3_4,
    Size_A2,
    Size_Chokei_3,
    Size_Chokei_4,
    Size_Chokei_40,
    Size_Kakugata_3,
    Size_Kakugata_4,
    Size_Kakugata_5,
    Size_Kakugata_6,
    Size_Custom,
    Size_EK_PH_001,
    Size_EK_PH_011,
    Size_custom_env,
    Size_custom_banner,
    Size_US_Half_Letter,
    Size_US_Baronial_Envelope,
    Size_US_5x8_Card,
    Size_Photo_4x6,
    Size_L,
    Size_2L,
    Paper_Size_Count
};

std::string_view Quality_Name(uint32_t quality);
std::string_view Document_Type_Name(uint32_t type);
std::string_view Algorithm_Name(uint32_t algorithm);
std::string_view Inkset_Name(uint32_t inkset);
std::string_view Media_Type_Name(uint32_t type);
std::string_view Media_Source_Name(uint32_t source);
std::string_view Paper_Size_Name(uint32_t size);

// Colour planes printed by an ink set: Black 1, CMY 3, CMYK 4, CMYKcm 6, anything else 0.
uint32_t Inkset_Planes(uint32_t inkset);

// The formatter's size code of a paper size (0 for a number outside the table).
uint8_t Formatter_Size_Code(uint32_t size);

// True for the sizes on which a CMYK or six-ink cartridge prints with three planes only.
bool Is_Colour_Only_Size(uint32_t size);

}  // namespace brisquel::core
