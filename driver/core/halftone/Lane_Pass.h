#pragma once

#include <cstdint>

#include "driver/core/halftone/Halftone_Module.h"

namespace brisquel::core::halftone {

// Code bits of a lane table entry: which shares of the error go down-behind (b) and down (d),
// each share q = e >> 2, h = e >> 3, s = e >> 4 once or (s only) twice, and how a tone-0
// pixel decays its error.
enum : int16_t {
    kLaneBq = 1 << 0,
    kLaneBh = 1 << 1,
    kLaneBs1 = 1 << 2,
    kLaneBs2 = 1 << 3,
    kLaneDq = 1 << 4,
    kLaneDh = 1 << 5,
    kLaneDs1 = 1 << 6,
    kLaneDs2 = 1 << 7,
    kLaneDecayHalf = 1 << 8,
    kLaneDecayFull = 1 << 9,
    kLaneAfterHalf = 1 << 10,  // the decays of the joint cyan and magenta lanes, applied to the
    kLaneAfterFull = 1 << 11,  // error they carry ahead instead of before the split
    kLaneNonZero = 1 << 12,    // entries of the joint tables: the lane's own tone is not 0
    kLaneTwoLevel = 1 << 13,   // a two-level lane: a dot takes 4064 instead of 4080
    kLaneHigh = 1 << 14,       // a two-level lane's tone from 128: a dot at every pixel
};

// Entry fields of a lane table: 256 entries (one per tone) of eight values each. The last four
// are the multipliers of the shares that the code bits give (first and second share behind,
// first and second below): e >> k is the high half of e x 2^(16 - k); 0 for no share.
enum : int {
    kLaneScaled = 0,
    kLaneBase = 1,
    kLaneNoise = 2,
    kLaneCode = 3,
    kLaneBehind1 = 4,
    kLaneBehind2 = 5,
    kLaneBelow1 = 6,
    kLaneBelow2 = 7,
    kLaneFields = 8
};

// Values of one lane table, of one joint table (tone sums 0 to 95, own tone 0 or not), and of
// all tables of a module: six inks and the idle lane, and the joint tables of two lanes.
inline constexpr int kLaneTableValues = 256 * kLaneFields;
inline constexpr int kJointSums = 96;
inline constexpr int kJointTableValues = kJointSums * 2 * kLaneFields;
inline constexpr int kAllLaneTableValues = 7 * kLaneTableValues + 2 * kJointTableValues;

// The error-diffusion rules of one kernel laid out for the vector pass: one lane per ink slot,
// so lane l reads and writes lane l of the module's interleaved error rows. A lane's table gives
// per tone the error added per pixel, the threshold base (32767 where no dot may fall), the
// noise multiplier (0, 1, 2 or 4), the code bits above and the multipliers of the shares. Idle lanes use a
// table that adds nothing and never places a dot.
struct Lane_Rules {
    bool used[Halftone_Module::kErrorLanes] = {};
    const uint8_t* input[Halftone_Module::kErrorLanes] = {};
    int line[Halftone_Module::kErrorLanes] = {};
    // Output line of a lane's large dots; -1 for single-level lanes.
    int line2[Halftone_Module::kErrorLanes] = {-1, -1, -1, -1, -1, -1, -1, -1};
    const int16_t* table[Halftone_Module::kErrorLanes] = {};
    // Lanes 4 and 5 (light inks) place no dot where lanes 0 and 1 (their dark inks) just did.
    bool darkLight = false;
    // Where set, lanes 0 and 1 decide together at pixels where both tones are below 48, from
    // these tables indexed by (tone sum x 2 + own tone is 0); only threshold, noise and code
    // are read. Null for kernels without the joint decision.
    const int16_t* joint[2] = {};
    // Tone-0 pixels keep 31/32 of their error (else half); one rule for every lane of a plan.
    bool fullDecay = false;
    // Some lane prints two dot sizes.
    bool twoLevel = false;
    // Lanes 4 and 5 read tone 0 where lanes 0 and 1 have a tone from 128 on.
    bool lightOff = false;
    // The build to run: Fastest for the one chosen for the processor.
    Vector_Pass_Build build = Vector_Pass_Build::Fastest;
    // The weight set that every used lane gives tone 0, where they share one: a blank pixel's
    // shares are then the same shifts in every lane. 0 where they differ.
    int blankWeights = 0;
    // One slot per input pixel of the line, and the generation of these rules (not 0): a slot
    // of this generation holds the set-up of its key. Null: every set-up is made afresh.
    Lane_Setup_Slot* setups = nullptr;
    Lane_Setup_Key* setupKeys = nullptr;
    uint32_t setupGeneration = 0;
};

// True where the vector pass is built (x86-64 with SSE2); elsewhere the kernels use the
// scalar loops.
bool Lane_Pass_Available();

// True where this build of the pass is built and the processor has its instructions (Fastest:
// where the pass is available).
bool Vector_Pass_Runs(Vector_Pass_Build build);

// The build that Fastest runs on this processor: the widest one measured faster than the
// narrower ones on processors that have its instructions.
Vector_Pass_Build Vector_Pass_Chosen();

// The build's name as benchmarks and test messages print it: "SSE2", "AVX2", "AVX-512".
const char* Vector_Pass_Name(Vector_Pass_Build build);

// Runs one diffusion pass over input pixels [first, first + count) in the given direction,
// for every lane at once, with exactly the arithmetic of the rules as written: the same dots,
// the same errors and the same noise position. `output` holds the kernel's lines of
// `lineBytes` bytes; dots are ORed in. Error entries outside [low, high) must be 0 on entry;
// the pass narrows or widens the range to what may be non-zero after it. The module's
// expansion divides 8, so the output pixels of one input pixel lie in one byte.
// `tones` holds at least first + count entries of scratch; `tonesReady`: a pass over the same
// planes, rules and pixels left them there (the second pass of a double pass). `dots` holds two
// entries of scratch per output byte of a line, all 0, and is left so.
void Lane_Pass(Halftone_Module& m, const Lane_Rules& rules, uint8_t* output, int lineBytes, int first,
               int count, bool forward, int& low, int& high, uint64_t* tones, uint64_t* dots,
               bool tonesReady = false);

}  // namespace brisquel::core::halftone
