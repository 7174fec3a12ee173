#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace brisquel::core::halftone {

// Halftone algorithm numbers as the raster stage passes them.
enum : uint32_t {
    kQualityDiffusion = 0,
    kSpeedDiffusion = 1,
    kBayerMatrix = 2,
    kClusterMatrix = 3,
};

// Ink set numbers of the module.
enum : uint32_t { kInksetBlack = 0, kInksetCmy = 1, kInksetCmyk = 2, kInksetCmykcm = 3 };

// The builds of the vector pass: Fastest is the one chosen for the running processor; the
// others name one build (for tests and benchmarks), which runs only where it is built and the
// processor has its instructions (Vector_Pass_Runs).
enum class Vector_Pass_Build : uint8_t {
    Fastest,
    Baseline,  // SSE2, for every x86-64
    Vex,       // three-operand AVX2
    Wide,      // AVX-512 BW and VL, the shares as per-lane shifts
};

// The row kernels; the module picks one per row from ink set, variant and raster mode.
enum class Kernel_Kind {
    None,
    K_Row,
    CMY_Row,
    CMY_Row_Single_Level,
    CMY_Row_Two_Level,
    CMYK_Row,
    CMYK_Row_Single_Level,
    CMYK_Row_Two_Level,
    CMYKcm_Row,
    CMYKcm_Row_Two_Level,
};

// One input pixel's set-up kept by the vector pass (a pass fills it with its own layout, the
// values a plain step reads in the first cache lines).
struct alignas(64) Lane_Setup_Slot {
    unsigned char setup[256];
};

// What a slot holds, apart from it so that a look-up reads no slot: the tones its set-up was
// made for, the generation of the rules it was made under, and the kind of steps it takes.
struct Lane_Setup_Key {
    uint64_t key = 0;
    uint32_t generation = 0;
    int32_t kind = 0;
};

// Number of output lines that a kernel writes (its line layout).
int Kernel_Line_Count(Kernel_Kind kind);

// Turns one row of 8-bit ink planes into the bit lines of one raster line. One module per
// page; it keeps the error state that runs on from row to row. Integer arithmetic only;
// nothing is allocated after Setup(). Not thread-safe: one page renders on one thread.
class Halftone_Module {
public:
    Halftone_Module(uint32_t inkset, uint32_t algorithm, int16_t lineWidth, uint32_t variant,
                    uint32_t rasterMode);

    // Resolves the algorithm for the raster mode and allocates the error rows. False for
    // combinations the screens do not support (six inks with a matrix, variant 3 outside
    // CMYK at raster modes 4 and 5) or when memory runs out.
    bool Setup();

    // Halftones `count` input pixels from `first` of the row's planes (each Line_Width bytes,
    // one after another) into `output` (the kernel's lines, each Line_Width x Expansion / 8
    // bytes). Always true.
    bool Halftone_Row(const uint8_t* planes, uint8_t* output, int16_t row, int16_t first, int16_t count);

    void Free_Buffers();

    Kernel_Kind Choose_Kernel() const;
    // Bytes of one output line.
    int Line_Bytes() const { return Line_Width * Expansion / 8; }

    uint32_t Inkset;
    uint32_t Algorithm;
    int16_t Line_Width;
    uint32_t Variant;
    uint32_t Raster_Mode;
    const uint8_t* Matrix;
    uint32_t Noise_Position = 0;
    // The error rows of all inks, interleaved so that one output pixel's errors of every ink
    // lie side by side: entry i of ink slot k (C, M, Y, K, light c, light m) is
    // Errors[i * kErrorLanes + k]. Entry i + 1 belongs to output pixel i; the first and last
    // entries are guard cells. Lanes of inks the module does not use stay zero.
    static constexpr int kErrorLanes = 8;
    std::vector<int16_t> Errors;
    std::array<bool, 6> Has_Error_Row{};
    // A copy of one ink's error row; empty where the ink is unused.
    std::vector<int16_t> Error_Row(int slot) const;
    // Entries per error row (zero before Setup() or for the matrices).
    size_t Error_Entries() const { return Errors.size() / kErrorLanes; }
    std::array<int16_t, 6> Carried_Error{};
    int16_t Diffusion_Set = 0;
    int16_t Double_Pass = 0;
    int16_t Color_Shift = 0;
    int16_t Black_Shift = 0;
    int16_t Expansion = 1;
    // Runs the kernels' rules one plane at a time as written, instead of the specialised
    // loops; both place the same dots. For tests that hold the two against each other.
    bool Use_Reference_Kernels = false;
    // Runs the scalar specialised loops (what builds without the vector pass use) instead of
    // the vector pass; again the same dots.
    bool Use_Scalar_Kernels = false;
    // Runs this build of the vector pass instead of the one chosen for the processor; again
    // the same dots. A build the processor cannot run is not to be set.
    Vector_Pass_Build Vector_Pass = Vector_Pass_Build::Fastest;

private:
    void Run_Kernel(Kernel_Kind kind, const uint8_t* planes, uint8_t* output, int row, int first, int count);

    // Per-ink tone tables of the vector pass, allocated by Setup() and filled on first use and
    // again when the rules they were built from change.
    std::vector<int16_t> laneTables_;
    uint64_t laneTablesKey_ = ~uint64_t{0};
    // The vector pass's tones of each input pixel, one byte per ink slot (Line_Width entries).
    std::vector<uint64_t> laneTones_;
    // The vector pass's dots of a line before they go into the lines: two entries per output
    // byte, all 0 between passes.
    std::vector<uint64_t> laneDots_;
    // The vector pass's set-up of each input pixel, kept from pass to pass: the rows of one
    // input row and both passes of a double pass meet the same tones at the same pixel. A
    // slot counts only under the generation of the rules it was made under.
    std::vector<Lane_Setup_Slot> laneSetups_;
    std::vector<Lane_Setup_Key> laneSetupKeys_;
    uint32_t laneSetupGeneration_ = 0;
    Vector_Pass_Build laneSetupBuild_ = Vector_Pass_Build::Fastest;
    // Error entries [low, high) that may hold a non-zero value, kept by the vector pass so
    // that it steps over known-blank stretches without reading them; any other pass widens it
    // to the whole row. Only the kernels write Errors between rows.
    int errorsLow_ = 0;
    int errorsHigh_ = 0;
};

// Creates and sets up a module; null when set-up fails.
std::unique_ptr<Halftone_Module> Create_Halftone_Module(uint32_t inkset, uint32_t algorithm,
                                                        int16_t lineWidth, uint32_t variant,
                                                        uint32_t rasterMode);

// The plain-function entry of the raster stage.
bool Halftone_Row(Halftone_Module* module, const uint8_t* planes, uint8_t* output, int16_t row, int16_t first,
                  int16_t count);

}  // namespace brisquel::core::halftone
