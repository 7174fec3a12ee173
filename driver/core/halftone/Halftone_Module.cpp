/*
 * Sets up a halftone module for one ink set, raster mode and variant, and renders rows with the
 * kernel that fits them. The constructor only derives parameters. Setup then settles the algorithm
 * and allocates the error and lane buffers; it has to succeed before a row is rendered, which
 * Create_Halftone_Module ensures. Each row call sets the noise position and chooses the kernel
 * anew, while the buffers stay in the module between calls.
 */
#include "driver/core/halftone/Halftone_Module.h"

#include <new>

#include "driver/core/halftone/HalftoneData.h"
#include "driver/core/halftone/Lane_Pass.h"

namespace brisquel::core::halftone {

namespace {

struct Mode_Parameters {
    int16_t expansion, diffusionSet, colorShift, blackShift, doublePass;
};

// Modes not listed, such as 2, keep an expansion of 1 and zeros elsewhere. Variant 3 overrides
// modes 4 and 5 but leaves their expansion, so mode 5 ends up as 4, 7, 1, 1, 1.
Mode_Parameters Parameters_For(uint32_t rasterMode, uint32_t inkset, uint32_t variant) {
    const int16_t wideSet = inkset == kInksetCmykcm ? 10 : 11;
    Mode_Parameters p{1, 0, 0, 0, 0};
    switch (rasterMode) {
        case 0:
            p = {1, 2, 5, 4, 0};
            break;
        case 1:
            p = {1, 5, 3, 2, 0};
            break;
        case 3:
            p = {2, 5, 3, 2, 0};
            break;
        case 4:
            p = {2, 8, 1, 0, 1};
            break;
        case 5:
            p = {4, 8, 1, 0, 1};
            break;
        case 6:
            p = {1, 3, 4, 4, 0};
            break;
        case 7:
            p = {1, 8, 1, 0, 1};
            break;
        case 8:
            p = {8, wideSet, 1, 0, 0};
            break;
        case 9:
            p = {4, wideSet, 1, 0, 0};
            break;
        case 10:
            p = {2, 2, 5, 4, 0};
            break;
        case 11:
            p = {1, 3, 4, 4, 0};
            break;
        default:
            break;
    }
    if (variant == 3 && (rasterMode == 4 || rasterMode == 5)) {
        p.diffusionSet = 7;
        p.colorShift = 1;
        p.blackShift = 1;
        p.doublePass = 1;
    }
    return p;
}

bool Is_Matrix(uint32_t algorithm) {
    return algorithm == kBayerMatrix || algorithm == kClusterMatrix;
}

}  // namespace

// The single-level and two-level kernels count three lines more than the plain kernel for the same
// inks: 6 instead of 3, 7 instead of 4, 9 instead of 6.
int Kernel_Line_Count(Kernel_Kind kind) {
    switch (kind) {
        case Kernel_Kind::K_Row:
            return 1;
        case Kernel_Kind::CMY_Row:
            return 3;
        case Kernel_Kind::CMY_Row_Single_Level:
        case Kernel_Kind::CMY_Row_Two_Level:
            return 6;
        case Kernel_Kind::CMYK_Row:
            return 4;
        case Kernel_Kind::CMYK_Row_Single_Level:
        case Kernel_Kind::CMYK_Row_Two_Level:
            return 7;
        case Kernel_Kind::CMYKcm_Row:
            return 6;
        case Kernel_Kind::CMYKcm_Row_Two_Level:
            return 9;
        case Kernel_Kind::None:
            return 0;
    }
    return 0;
}

Halftone_Module::Halftone_Module(uint32_t inkset, uint32_t algorithm, int16_t lineWidth, uint32_t variant,
                                 uint32_t rasterMode)
    : Inkset(inkset),
      Algorithm(algorithm),
      Line_Width(lineWidth),
      Variant(variant),
      Raster_Mode(rasterMode),
      Matrix(kMatrices.data()) {
    const Mode_Parameters p = Parameters_For(rasterMode, inkset, variant);
    Expansion = p.expansion;
    Diffusion_Set = p.diffusionSet;
    Color_Shift = p.colorShift;
    Black_Shift = p.blackShift;
    Double_Pass = p.doublePass;
}

bool Halftone_Module::Setup() {
    const uint32_t m = Raster_Mode;
    const bool matrixModesOnly = m == 1 || m == 3 || m == 4 || m == 5 || m == 8 || m == 9 || m == 10;
    // The algorithm is replaced before the checks below, and that order matters: CMYKcm with the
    // Bayer matrix passes in mode 3 as quality diffusion but is refused in mode 0.
    if (matrixModesOnly && Is_Matrix(Algorithm)) Algorithm = kQualityDiffusion;
    if (Variant == 1 && m == 11) Algorithm = kQualityDiffusion;
    if (Inkset == kInksetCmykcm && Is_Matrix(Algorithm)) return false;
    // Variant 3 is accepted only for the two modes that Parameters_For adjusts for it, and only
    // with CMYK.
    if (Variant == 3 && !(Inkset == kInksetCmyk && (m == 4 || m == 5))) return false;
    // A matrix carries no error between pixels, so this path succeeds without allocating anything.
    if (Is_Matrix(Algorithm)) return true;

    const bool hasK = Inkset == kInksetBlack || Inkset == kInksetCmyk || Inkset == kInksetCmykcm;
    const bool hasCmy = Inkset == kInksetCmy || Inkset == kInksetCmyk || Inkset == kInksetCmykcm;
    const bool hasLight = Inkset == kInksetCmykcm;
    // Two entries more than the expanded line has pixels: expansion 2 and width 1000 give 2002. A
    // negative width counts as 0, since casting it to size_t would give a huge number.
    const size_t entries =
        static_cast<size_t>(Expansion) * static_cast<size_t>(Line_Width < 0 ? 0 : Line_Width) + 2;
    try {
        for (int k = 0; k < 6; ++k)
            Has_Error_Row[k] = (k < 3 && hasCmy) || (k == 3 && hasK) || (k > 3 && hasLight);
        // The errors of the inks are interleaved, kErrorLanes values to an entry, and start at
        // zero.
        Errors.assign(entries * kErrorLanes, 0);
        errorsLow_ = errorsHigh_ = 0;
        if (Lane_Pass_Available()) {
            laneTables_.assign(kAllLaneTableValues, 0);
            laneTones_.assign(static_cast<size_t>(Line_Width < 0 ? 0 : Line_Width), 0);
            // Adding 7 rounds the expanded pixels up to whole groups of eight: 2001 pixels make
            // 251 groups and 502 values.
            laneDots_.assign(2 * ((entries - 2 + 7) / 8), 0);
            laneSetups_.assign(static_cast<size_t>(Line_Width < 0 ? 0 : Line_Width), Lane_Setup_Slot{});
            laneSetupKeys_.assign(static_cast<size_t>(Line_Width < 0 ? 0 : Line_Width), Lane_Setup_Key{});
            laneSetupGeneration_ = 0;
        }
    } catch (const std::bad_alloc&) {
        // Some buffers may already be allocated when memory runs out, so all of them are released
        // together.
        Free_Buffers();
        return false;
    }
    return true;
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the capacity.
// The table key is reset too, because the tables it belonged to are gone.
void Halftone_Module::Free_Buffers() {
    std::vector<int16_t>().swap(Errors);
    std::vector<int16_t>().swap(laneTables_);
    std::vector<uint64_t>().swap(laneTones_);
    std::vector<uint64_t>().swap(laneDots_);
    std::vector<Lane_Setup_Slot>().swap(laneSetups_);
    std::vector<Lane_Setup_Key>().swap(laneSetupKeys_);
    laneTablesKey_ = ~uint64_t{0};
    Has_Error_Row = {};
}

// Copies the errors of one ink out of the interleaved array: slot 3, the K row, takes indices 3, 3
// + kErrorLanes and so on. A slot that is out of range or not in use gives an empty vector.
std::vector<int16_t> Halftone_Module::Error_Row(int slot) const {
    std::vector<int16_t> row;
    if (slot < 0 || slot >= 6 || !Has_Error_Row[slot]) return row;
    row.reserve(Error_Entries());
    for (size_t i = slot; i < Errors.size(); i += kErrorLanes) row.push_back(Errors[i]);
    return row;
}

// None means that no kernel fits: the ink set lies past CMYKcm, or variant 1 in mode 11 has an ink
// set other than CMY or CMYK. Halftone_Row then runs no kernel and still returns true.
Kernel_Kind Halftone_Module::Choose_Kernel() const {
    if (Inkset > kInksetCmykcm) return Kernel_Kind::None;
    if (Variant == 1 && Raster_Mode == 11) {
        if (Inkset == kInksetCmy) return Kernel_Kind::CMY_Row_Single_Level;
        if (Inkset == kInksetCmyk) return Kernel_Kind::CMYK_Row_Single_Level;
        return Kernel_Kind::None;
    }
    const bool twoLevel = Variant == 1 && (Raster_Mode == 0 || Raster_Mode == 10);
    switch (Inkset) {
        case kInksetBlack:
            return Kernel_Kind::K_Row;
        case kInksetCmy:
            return twoLevel ? Kernel_Kind::CMY_Row_Two_Level : Kernel_Kind::CMY_Row;
        case kInksetCmyk:
            return twoLevel ? Kernel_Kind::CMYK_Row_Two_Level : Kernel_Kind::CMYK_Row;
        default:
            return twoLevel ? Kernel_Kind::CMYKcm_Row_Two_Level : Kernel_Kind::CMYKcm_Row;
    }
}

// The unsigned casts keep both the index and the position within 0 to 1023 even for negative
// values: row -1 becomes 65535 and reads noise entry 1023. Rows 1024 apart start at the same
// position.
bool Halftone_Module::Halftone_Row(const uint8_t* planes, uint8_t* output, int16_t row, int16_t first,
                                   int16_t count) {
    // The start depends only on the row number, so every row of a page begins its noise
    // at a place that is independent of the rows rendered before it.
    Noise_Position = static_cast<uint32_t>(kNoise[static_cast<uint16_t>(row) % 1024]) % 1024;
    const Kernel_Kind kind = Choose_Kernel();
    if (kind != Kernel_Kind::None) Run_Kernel(kind, planes, output, row, first, count);
    return true;
}

// Returns null when Setup refuses the combination or cannot get its buffers; otherwise the caller
// owns the module.
std::unique_ptr<Halftone_Module> Create_Halftone_Module(uint32_t inkset, uint32_t algorithm,
                                                        int16_t lineWidth, uint32_t variant,
                                                        uint32_t rasterMode) {
    auto module = std::make_unique<Halftone_Module>(inkset, algorithm, lineWidth, variant, rasterMode);
    if (!module->Setup()) return nullptr;
    return module;
}

// The pointer is used unchecked, so the null result of a failed creation must not be passed in.
bool Halftone_Row(Halftone_Module* module, const uint8_t* planes, uint8_t* output, int16_t row, int16_t first,
                  int16_t count) {
    return module->Halftone_Row(planes, output, row, first, count);
}

}  // namespace brisquel::core::halftone
