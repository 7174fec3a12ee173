/*
 * Maps numeric caller codes to core values through stateless functions that give every code a
 * result.
 */
#include "driver/core/Code_Translation.h"

namespace brisquel::core {

Print_Quality Translate_Quality(uint32_t code) {
    // Code 2 has no case of its own and ends as Normal along with the unknown ones.
    switch (code) {
        case 1:
            return Draft;
        case 3:
            return Presentation;
        case 4:
            return Best;
        default:
            return Normal;
    }
}

Document_Type Translate_Document_Type(uint32_t code) {
    return code <= 2 ? Document_Type(code) : PHOTO;
}

uint32_t Translate_Printer_Model(uint32_t code) {
    return code <= 4 ? code : 0;
}

Paper_Size Translate_Paper_Size(uint32_t code) {
    // 34 and 35 are settled before the range test; of the rest, 1 to 33 except 4 are cast
    // unchanged.
    if (code == 34) return Size_L;
    if (code == 35) return Size_2L;
    if (code == 0 || code == 4 || code > 35) return Size_Letter;
    return Paper_Size(code);
}

Media_Type Translate_Media_Type(uint32_t code) {
    // Caller codes start at 1 but the cast values at 0, so 3 becomes value 2; 0 and 7 fall back.
    return code >= 1 && code <= 6 ? Media_Type(code - 1) : Plain_paper;
}

Media_Source Translate_Media_Source(uint32_t code) {
    if (code == 2) return Manual_Feed;
    if (code == 4) return tray2;
    return tray1;
}

Inkset Translate_Inkset(uint32_t code) {
    return code <= 3 ? Inkset(code) : Unknown;
}

uint32_t Translate_Color_Format(uint32_t code) {
    // 0 and 1 trade places, while 2 stays as it is.
    switch (code) {
        case 0:
            return 1;
        case 1:
            return 0;
        case 2:
            return 2;
        default:
            return 1;
    }
}

Halftone_Algorithm Translate_Algorithm(uint32_t code) {
    switch (code) {
        case 1:
            return Quality_Diffusion_Algorithm;
        case 2:
            return Speed_Diffusion_Algorithm;
        case 3:
            return Bayer_Matrix_Algorithm;
        case 4:
            return Cluster_Matrix_Algorithm;
        default:
            return Automatic_Algorithm;
    }
}

}  // namespace brisquel::core
