#pragma once

#include <cstdint>

#include "driver/core/CoreTypes.h"

// Translation of the job block's caller codes into the core's enumerations. Unknown codes
// fall back to the documented defaults; they never fail.
namespace brisquel::core {

Print_Quality Translate_Quality(uint32_t code);
Document_Type Translate_Document_Type(uint32_t code);
uint32_t Translate_Printer_Model(uint32_t code);
Paper_Size Translate_Paper_Size(uint32_t code);
Media_Type Translate_Media_Type(uint32_t code);
Media_Source Translate_Media_Source(uint32_t code);
Inkset Translate_Inkset(uint32_t code);
uint32_t Translate_Color_Format(uint32_t code);
Halftone_Algorithm Translate_Algorithm(uint32_t code);

}  // namespace brisquel::core
