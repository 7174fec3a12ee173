// The diffusion of all inks of a pixel in one 8 x 16-bit vector, written once and built three
// times: for every x86-64 (SSE2: the weight shares as exact high multiplies), for processors
// with AVX2 (the same steps in three-operand instructions, selects in one), and for processors
// with AVX-512 BW and VL (the shares as per-lane shifts and the dot decided by one-instruction
// selects). Internal to the halftone module; included only by the files that build it.
//
// The scalar loops wait on each ink's carried error from pixel to pixel; here the inks share
// those waits. Every step is 16-bit arithmetic that wraps exactly like the rules' int16 results:
// sums wrap modulo 2^16, the weight shares are arithmetic shifts, and the two decays are written
// as exact truncating divisions. Around the steps, a pass gathers every pixel's tones into one
// word first, runs whole pixels as straight code, keeps each step's share for the entry below
// in a register until the next step adds to it, and places a pixel's dots in its byte at once.
//
// Everything below the job lies in an unnamed namespace, so that the builds never share an
// out-of-line copy of a function compiled for another's instruction set.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "driver/core/halftone/Lane_Pass.h"

namespace brisquel::core::halftone {

// One call of the pass, in plain values, as the dispatcher hands it to either build.
struct Lane_Job {
    int16_t* errors;         // the module's interleaved error rows
    int expansion;           // output pixels per input pixel, 1 to 8
    int16_t carried[6];      // in and out: the error carried from pixel to pixel
    uint32_t noisePosition;  // in and out
    const int16_t* noise;    // the plain noise table, 1024 entries and 8 more from the start,
                             // each as eight copies (16-byte aligned)
    uint64_t* tones;         // scratch: each input pixel's tones, byte l for lane l
    // Scratch of all zeros, two entries per output byte of a line: a pass leaves each byte's
    // dots there, byte l for lane l (the large dots in the second entry), and moves them into
    // the lines at its end, clearing them again.
    uint64_t* dots;
    bool tonesReady;  // `tones` holds the tones of these rules' planes over the pass
    const Lane_Rules* rules;
    uint8_t* output;
    int lineBytes;
    int first, count;
    bool forward;
    int low, high;  // in and out: error entries that may be non-zero
};

// The build for processors with AVX-512 BW and VL (only where it is built).
void Lane_Pass_Wide(Lane_Job& job);
// The build for processors with AVX2: the same steps in three-operand instructions.
void Lane_Pass_Vex(Lane_Job& job);

}  // namespace brisquel::core::halftone

#if defined(__SSE2__)
#include <immintrin.h>

namespace brisquel::core::halftone {
namespace {

constexpr int kLanes = Halftone_Module::kErrorLanes;

// The per-pixel parts inline into the pixel loop, so that the set-up stays in registers.
#define BRISQUEL_LANE_INLINE inline __attribute__((always_inline))

inline int Min_Of(int a, int b) {
    return a < b ? a : b;
}
inline int Max_Of(int a, int b) {
    return a > b ? a : b;
}

inline __m128i Mask_Of(__m128i code, int16_t bit) {
    const __m128i b = _mm_set1_epi16(bit);
    return _mm_cmpeq_epi16(_mm_and_si128(code, b), b);
}

// mask ? yes : no, for masks whose lanes are all ones or all zeros.
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
#if defined(__SSE4_1__)
    return _mm_blendv_epi8(no, yes, mask);
#else
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
#endif
}

#if defined(__AVX512VL__)
constexpr bool kBlendBuilt = true;
// Select in one instruction: mask ? yes : no, bit by bit.
inline __m128i Blend(__m128i mask, __m128i yes, __m128i no) {
    return _mm_ternarylogic_epi64(mask, yes, no, 0xCA);
}
#else
constexpr bool kBlendBuilt = false;
inline __m128i Blend(__m128i mask, __m128i yes, __m128i no) {
    return Select(mask, yes, no);
}
#endif

// Keeps the compiler from regrouping a sum through this value.
inline void Hold(__m128i& v) {
#if defined(__AVX512VL__)
    asm("" : "+v"(v));
#else
    asm("" : "+x"(v));
#endif
}

// e / 2 truncated toward zero: e + 1 for negative e before the arithmetic shift.
inline __m128i Half_Decay(__m128i e) {
    return _mm_srai_epi16(_mm_sub_epi16(e, _mm_srai_epi16(e, 15)), 1);
}

// e x 31 / 32 truncated toward zero, without the 32-bit product: e minus ceil(e / 32) for
// e >= 0, which is e plus floor(-e / 32), and e minus floor(e / 32) below. Both are worked out
// beside each other and the sign picks one: a shorter wait than negating around one shift.
inline __m128i Full_Decay(__m128i e) {
    const __m128i up = _mm_add_epi16(e, _mm_srai_epi16(_mm_sub_epi16(_mm_setzero_si128(), e), 5));
    const __m128i down = _mm_sub_epi16(e, _mm_srai_epi16(e, 5));
    return Select(_mm_srai_epi16(e, 15), down, up);
}

inline bool Is_Zero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) == 0xFFFF;
}

// A share e >> k is the high half of e x 2^(16 - k), exactly, for every 16-bit e. No weight set
// gives a neighbour more than two shares, so each neighbour's part is two multiplies, with a
// multiplier of 0 where a lane has fewer shares.
struct Multiply_Shares {
    __m128i b1, b2, d1, d2;

    // The lane tables hold the multipliers already.
    void Prepare(__m128i, __m128i behind1, __m128i behind2, __m128i below1, __m128i below2) {
        b1 = behind1;
        b2 = behind2;
        d1 = below1;
        d2 = below2;
    }
    __m128i Split(__m128i e, __m128i from, __m128i& B, __m128i& D) const {
        B = _mm_add_epi16(_mm_mulhi_epi16(e, b1), _mm_mulhi_epi16(e, b2));
        D = _mm_add_epi16(_mm_mulhi_epi16(e, d1), _mm_mulhi_epi16(e, d2));
        Hold(from);
        return _mm_sub_epi16(from, _mm_add_epi16(B, D));
    }
};

// What a run of steps must do beyond the plain decision: flags of its template.
enum : int {
    kPre = 1,       // tone-0 lanes decay their error before the split
    kAfter = 2,     // tone-0 lanes decay what they carry ahead (joint cyan and magenta)
    kJointNow = 4,  // lanes 0 and 1 decide together
    kBlank = 8,     // every tone is 0: no dot can fall, only the error moves on
    // Blank pixels whose lanes all split by one weight set, as fixed shifts: two sixteenths
    // behind and one below, or one sixteenth below.
    kBlankW4 = 16,
    kBlankW1 = 32,
};

// The bit of the r-th step of a pixel, in every lane, before the pixel's bits are moved to
// their place in the byte: forward steps from the top bit down, backward ones from the bottom
// bit up.
alignas(16) constexpr int16_t kForwardBits[8][8] = {
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10},
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02}, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}};
alignas(16) constexpr int16_t kBackwardBits[8][8] = {
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}};

// Everything of one input pixel that its expanded output pixels share: first what a plain step
// reads (the first three cache lines where the shares are four vectors), then what only some
// steps do.
//
// A dot's value (4080 or 4064) is a multiple of 16, so each share of e - value is the share of
// e less the share of the value, exactly, wherever e - value does not wrap: where a lane
// decides alone a dot falls only on e > threshold >= 0. A step therefore splits its error
// before the dot decision and corrects after: `dotKept` is what a dot takes from the error
// carried on (value - its shares), `dotBehind` what it takes from the entry behind.
template <class Shares>
struct Pixel_Setup {
    __m128i scaled, base, noise, dotKept;
    Shares shares;
    __m128i dotBehind, pre;
    // cyanMay, magentaMay: lane 0 (1) only, where cyan's (magenta's) own tone is not 0.
    __m128i after, cyanMay, magentaMay, high, dotValue;
};

// What a pass carries from pixel to pixel: a local of the pass, so that it stays in registers
// (as members it would be written back around every store to the error rows or lines).
struct Pass_State {
    __m128i carried = _mm_setzero_si128();
    // The last step's share for the entry below, not yet stored, and its entry (-1: none).
    __m128i pending = _mm_setzero_si128();
    int pendingEntry = -1;
    __m128i acc = _mm_setzero_si128();   // bits of the (small) dots
    __m128i acc2 = _mm_setzero_si128();  // bits of the large two-level dots
    int accByte = -1;
    int firstByte = -1;  // the first and the last byte of the lines that took dots
    int lastByte = -1;
    uint32_t pos = 0;
    // The last blank step worked out: its error, its shares for the entries behind and below,
    // and what it carried on. The blank pixels of one pass share one set-up and kind, so an
    // equal error gives equal results (`blankKind` -1: none yet).
    __m128i blankError = _mm_setzero_si128();
    __m128i blankBehind = _mm_setzero_si128();
    __m128i blankBelow = _mm_setzero_si128();
    __m128i blankCarried = _mm_setzero_si128();
    int blankKind = -1;
};

// `Shares` splits a step's error e into the parts for the entry below (D) and below-behind (B)
// from the weight code bits of each lane: Split(e, from, B, D) sets both and returns
// from - B - D, grouped so that the result waits on e as briefly as it can.
// `FullDecay`: the plan's tone-0 pixels keep 31/32 of their error; else they keep half.
// `TwoLevel`: some lanes print two dot sizes (tones from 128 always print one).
// `Unrolled`: the module's expansion when it is 2, 4 or 8 (whole pixels run as straight code),
// else 0.
template <class Shares, bool DarkLight, bool Joint, bool FullDecay, bool TwoLevel, int Unrolled, bool Forward>
class Lane_Runner {
    static_assert(sizeof(Pixel_Setup<Shares>) <= sizeof(Lane_Setup_Slot::setup) &&
                      alignof(Pixel_Setup<Shares>) <= alignof(Lane_Setup_Slot),
                  "a pixel's set-up fits its slot");

public:
    explicit Lane_Runner(Lane_Job& job)
        : job_(job), rules_(*job.rules), errors_(job.errors), noise_(job.noise) {
        for (int l = 0; l < kLanes; ++l) {
            if (!rules_.used[l]) continue;
            lane_[used_] = l;
            line_[used_] = job.output + rules_.line[l] * job.lineBytes;
            line2_[used_] = rules_.line2[l] >= 0 ? job.output + rules_.line2[l] * job.lineBytes : nullptr;
            ++used_;
        }
    }

    void Run() {
        // The unrolled builds know the expansion: fewer values to keep in registers.
        const int expansion = Unrolled > 0 ? Unrolled : job_.expansion;
        const int first = job_.first, count = job_.count;
        constexpr bool forward = Forward;
        const int low = job_.low, high = job_.high;
        // Entries this pass stores into: of the pass's own entries, all others stay 0.
        // The first and the last pixel that steps: the entries stored lie between them.
        int firstX = -1, lastX = -1;
        alignas(16) int16_t start[kLanes] = {};
        for (int l = 0; l < 6; ++l)
            if (rules_.used[l]) start[l] = job_.carried[l];
        Pass_State st;
        st.carried = _mm_load_si128(reinterpret_cast<const __m128i*>(start));
        st.pos = job_.noisePosition;
        const int last = first + count - 1;
        if (!job_.tonesReady) Gather_Tones();
        const uint64_t* tonesOf = job_.tones;
        uint64_t lastTones = 0;
        bool haveSetup = false;
        int setupKind = 0;
        const Pixel_Setup<Shares>* setup = nullptr;
        Pixel_Setup<Shares> own{};
        Lane_Setup_Slot* const slots = rules_.setups;
        Lane_Setup_Key* const keys = rules_.setupKeys;
        const uint32_t generation = rules_.setupGeneration;
        for (int x = forward ? first : last; forward ? x <= last : x >= first; x += step_) {
            const uint64_t key = tonesOf[x];
            int p = forward ? x * expansion : x * expansion + expansion - 1;
            int rep = 0;
            if (key == 0 && Is_Zero(st.carried)) {
                // Tone 0 and no error anywhere: such a step changes nothing but the noise. The
                // entries of a pixel lie together whatever the direction: test them at once.
                const int entry = x * expansion + 1;
                if (entry >= high || entry + expansion <= low) {
                    // So are the blank pixels after it on this side of the stored entries:
                    // step over the whole run at once.
                    int stop;
                    if constexpr (Forward)
                        stop = entry >= high ? last : Min_Of(last, (low - 1 - expansion) / expansion);
                    else
                        stop = entry + expansion <= low
                                   ? first
                                   : Max_Of(first, (high - 1 + expansion - 1) / expansion);
                    const int from = x;
                    if constexpr (Forward)
                        while (x < stop && tonesOf[x + 1] == 0) ++x;
                    else
                        while (x > stop && tonesOf[x - 1] == 0) --x;
                    const int run = Forward ? x - from + 1 : from - x + 1;
                    st.pos = (st.pos + static_cast<uint32_t>(run * expansion)) & 1023;
                    continue;
                }
                __m128i all = Load(entry);
                for (int i = 1; i < expansion; ++i) all = _mm_or_si128(all, Load(entry + i));
                if (Is_Zero(all)) {
                    st.pos = (st.pos + expansion) & 1023;
                    continue;
                }
                while (rep < expansion && Is_Zero(Load(p + 1))) {
                    ++rep;
                    p += step_;
                    st.pos = (st.pos + 1) & 1023;
                }
                if (rep == expansion) continue;
            }
            // Flat stretches repeat the pixel before: its set-up holds (and its kind: both follow
            // from the tones). Else the pixel's slot may hold it from an earlier pass over the
            // same tones.
            if (!haveSetup || key != lastTones) {
                if (slots) {
                    Lane_Setup_Key& slotKey = keys[x];
                    if (slotKey.generation != generation || slotKey.key != key) {
                        const Pixel_Setup<Shares>* made =
                            new (slots[x].setup) Pixel_Setup<Shares>(Setup(key, Joint_At(key)));
                        slotKey.key = key;
                        slotKey.generation = generation;
                        slotKey.kind = Kind_Of(*made, key);
                    }
                    setup = std::launder(reinterpret_cast<const Pixel_Setup<Shares>*>(slots[x].setup));
                    setupKind = slotKey.kind;
                } else {
                    own = Setup(key, Joint_At(key));
                    setup = &own;
                    setupKind = Kind_Of(own, key);
                }
                lastTones = key;
                haveSetup = true;
            }
            const Pixel_Setup<Shares>& s = *setup;
            int kind = setupKind;
            if ((kind & (kPre | kBlank)) == kPre) {
                // A tone-0 lane adds nothing and takes no dot: where its carried error and the
                // entries its steps read are 0, every value of it stays 0, and 0 decays to
                // itself. The common case of an ink absent beside inked ones: its lane may
                // step without the decay.
                const int n = Unrolled > 0 ? Unrolled : expansion;
                const int entry = x * expansion + 1;
                __m128i all = st.carried;
                for (int i = 0; i < n; ++i) all = _mm_or_si128(all, Load(entry + i));
                if (Is_Zero(_mm_and_si128(all, s.pre))) kind &= ~kPre;
            }
            const int reps = expansion - rep;
            if (firstX < 0) firstX = x;
            lastX = x;
            if (Unrolled > 0 && rep == 0)
                Dispatch<Unrolled>(st, kind, s, p, reps);
            else
                Dispatch<0>(st, kind, s, p, reps);
        }
        Flush(st);
        Write_Lines(st);
        if (st.pendingEntry >= 0) Store(st.pendingEntry, st.pending);
        alignas(16) int16_t end[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(end), st.carried);
        for (int l = 0; l < 6; ++l)
            if (rules_.used[l]) job_.carried[l] = end[l];
        job_.noisePosition = st.pos;
        // Entries of the pass's pixels were 0 where it did not store; those beyond keep theirs.
        const int passLow = first * expansion + 1, passHigh = (first + count) * expansion + 1;
        // Forward steps store at p and p + 1, backward ones at p + 1 and p + 2: at most from the
        // first entry before a pixel to the second after it.
        int newLow = 1 << 30, newHigh = -(1 << 30);
        if (firstX >= 0) {
            newLow = forward ? firstX * expansion : lastX * expansion + 1;
            newHigh = forward ? lastX * expansion + expansion + 1 : firstX * expansion + expansion + 2;
        }
        if (low < high && low < passLow) {
            newLow = Min_Of(newLow, low);
            newHigh = Max_Of(newHigh, Min_Of(high, passLow));
        }
        if (low < high && high > passHigh) {
            newLow = Min_Of(newLow, Max_Of(low, passHigh));
            newHigh = Max_Of(newHigh, high);
        }
        if (newLow >= newHigh) newLow = newHigh = 0;
        job_.low = newLow;
        job_.high = newHigh;
    }

private:
    // Cyan and magenta decide together where both tones are below 48. Where both are 0
    // neither may take a dot, and the joint weights at sum 0 are each lane's own at
    // tone 0 with the same decay: the lanes' own rules give the same step, cheaper.
    static bool Joint_At(uint64_t key) {
        return Joint && (key & 0xFF) < 48 && ((key >> 8) & 0xFF) < 48 && (key & 0xFFFF) != 0;
    }

    // The template of the steps of a pixel with these tones and this set-up.
    static int Kind_Of(const Pixel_Setup<Shares>& s, uint64_t key) {
        int kind = Joint_At(key) ? kJointNow : 0;
        if (_mm_movemask_epi8(s.pre)) kind |= kPre;
        if (Joint && _mm_movemask_epi8(s.after)) kind |= kAfter;
        if (key == 0) kind |= kBlank;
        return kind;
    }

    // What a dot takes from the error: 4080, or 4064 in two-level lanes.
    static __m128i Dot_Value(const Pixel_Setup<Shares>& s) {
        if constexpr (TwoLevel)
            return s.dotValue;
        else
            return _mm_set1_epi16(4080);
    }

    __m128i Load(int entry) const {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(errors_ + entry * kLanes));
    }
    void Store(int entry, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(errors_ + entry * kLanes), v);
    }
    static __m128i Load_At(const int16_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    static void Store_At(int16_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }

    // A blank pixel's steps, with its shares as fixed shifts where the plan's tone-0 weight set
    // is one of those the kernels give tone 0.
    template <int Kind, int N>
    BRISQUEL_LANE_INLINE void Blank_Steps(Pass_State& st, const Pixel_Setup<Shares>& s, int p, int reps) {
        switch (rules_.blankWeights) {
            case 4:
                return Blank_Run<Kind | kBlankW4, N>(st, s, p, reps);
            case 1:
                return Blank_Run<Kind | kBlankW1, N>(st, s, p, reps);
            default:
                return Blank_Run<Kind, N>(st, s, p, reps);
        }
    }

    // Before a pixel's steps from output pixel p: the share waiting for the entry behind the
    // first step is this run's own, else the one waiting goes to its entry and the first step
    // adds to what that entry holds.
    BRISQUEL_LANE_INLINE void Take_Pending(Pass_State& st, int p) {
        if (st.pendingEntry != p + behind_) {
            if (st.pendingEntry >= 0) Store(st.pendingEntry, st.pending);
            st.pending = Load(p + behind_);
        }
    }

    // After `count` steps from output pixel p: the last share for the entry below waits for
    // the next step, and the noise moves on.
    static BRISQUEL_LANE_INLINE void End_Steps(Pass_State& st, __m128i pending, int p, int count) {
        st.pending = pending;
        st.pendingEntry = p + (count - 1) * step_ + 1;
        st.pos = (st.pos + count) & 1023;
    }

    // The steps of a blank pixel. No dot can fall, so a step's results follow from its error
    // alone; away from the ink the error settles, and whole stretches repeat one step (the
    // same carried error meeting the same entries). Such a step reuses the results of the one
    // before instead of working them out again, so the carried error does not wait on the
    // shares from step to step.
    template <int Kind, int N>
    BRISQUEL_LANE_INLINE void Blank_Run(Pass_State& st, const Pixel_Setup<Shares>& s, int p, int reps) {
        const int count = N > 0 ? N : reps;
        Take_Pending(st, p);
        __m128i pending = st.pending, carried = st.carried;
        __m128i error = st.blankError, B = st.blankBehind, D = st.blankBelow, next = st.blankCarried;
        const int stride = step_ * kLanes;
        int16_t* at = errors_ + (p + 1) * kLanes;
        const int behindAt = (behind_ - 1) * kLanes;
        bool known = st.blankKind == Kind;
#pragma GCC unroll 8
        for (int r = 0; r < count; ++r, at += stride) {
            const __m128i e0 = _mm_add_epi16(carried, _mm_add_epi16(s.scaled, Load_At(at)));
            if (!known || !Is_Zero(_mm_xor_si128(e0, error))) {
                error = e0;
                next = Blank_Step<Kind>(s, e0, B, D);
                known = true;
            }
            carried = next;
            Store_At(at + behindAt, _mm_add_epi16(pending, B));
            pending = D;
        }
        st.blankError = error;
        st.blankBehind = B;
        st.blankBelow = D;
        st.blankCarried = next;
        st.blankKind = Kind;
        st.carried = carried;
        End_Steps(st, pending, p, count);
    }

    // One blank step from its error e0: its shares for the entries behind (B) and below (D),
    // and the error it carries on. Tone-0 lanes decay before the split (pre) or, in the joint
    // pair, after it.
    template <int Kind>
    static BRISQUEL_LANE_INLINE __m128i Blank_Step(const Pixel_Setup<Shares>& s, __m128i e0, __m128i& B,
                                                   __m128i& D) {
        constexpr bool kFixed = (Kind & (kBlankW4 | kBlankW1)) != 0;
        if constexpr ((Kind & kPre) != 0 && (Kind & kAfter) != 0 && kFixed) {
            // With fixed shifts each way is worked out for every lane beside the other instead
            // of one after the other.
            const __m128i decayed = Decayed(e0);
            const __m128i decayedShare = _mm_srai_epi16(decayed, 4), ownShare = _mm_srai_epi16(e0, 4);
            __m128i restDecayed = _mm_sub_epi16(decayed, decayedShare);
            __m128i restOwn = _mm_sub_epi16(e0, ownShare);
            if constexpr ((Kind & kBlankW4) != 0) {
                restDecayed = _mm_sub_epi16(restDecayed, _mm_add_epi16(decayedShare, decayedShare));
                restOwn = _mm_sub_epi16(restOwn, _mm_add_epi16(ownShare, ownShare));
            }
            const __m128i sixteenth = Select(s.pre, decayedShare, ownShare);
            B = (Kind & kBlankW4) != 0 ? _mm_add_epi16(sixteenth, sixteenth) : _mm_setzero_si128();
            D = sixteenth;
            return Select(s.pre, restDecayed, Decayed(restOwn));
        } else {
            __m128i x = e0;
            if constexpr ((Kind & kPre) != 0) x = Select(s.pre, Decayed(e0), e0);
            __m128i carried = Split_Of<Kind>(s, x, x, B, D);
            if constexpr ((Kind & kAfter) != 0) carried = Select(s.after, Decayed(carried), carried);
            return carried;
        }
    }

    // Split(x, from, B, D) of the pixel's shares; the same values where the kind fixes them
    // (e >> 4 is the high half of e x 2^12).
    template <int Kind>
    static BRISQUEL_LANE_INLINE __m128i Split_Of(const Pixel_Setup<Shares>& s, __m128i x, __m128i from,
                                                 __m128i& B, __m128i& D) {
        if constexpr ((Kind & kBlankW4) != 0) {
            const __m128i sixteenth = _mm_srai_epi16(x, 4);
            B = _mm_add_epi16(sixteenth, sixteenth);
            D = sixteenth;
            return _mm_sub_epi16(_mm_sub_epi16(from, D), B);
        } else if constexpr ((Kind & kBlankW1) != 0) {
            B = _mm_setzero_si128();
            D = _mm_srai_epi16(x, 4);
            return _mm_sub_epi16(from, D);
        } else {
            return s.shares.Split(x, from, B, D);
        }
    }

    // Direct calls, so that every run inlines with the set-up in registers. Only the joint
    // plans decay after the split or decide together.
    template <int N>
    BRISQUEL_LANE_INLINE void Dispatch(Pass_State& st, int kind, const Pixel_Setup<Shares>& s, int p,
                                       int reps) {
        // Blank pixels (their lanes all decay, none may dot) skip the decision: blank stretches
        // that still carry error are common beside the inked parts of a page.
        if (kind & kBlank) {
            if constexpr (Joint)
                if (kind == (kBlank | kPre | kAfter))
                    return Blank_Steps<kBlank | kPre | kAfter, N>(st, s, p, reps);
            if (kind == (kBlank | kPre)) return Blank_Steps<kBlank | kPre, N>(st, s, p, reps);
            kind &= ~kBlank;
        }
        if constexpr (Joint) {
            switch (kind) {
                case 0:
                    return Steps<0, N>(st, s, p, reps);
                case kPre:
                    return Steps<kPre, N>(st, s, p, reps);
                case kAfter:
                    return Steps<kAfter, N>(st, s, p, reps);
                case kPre | kAfter:
                    return Steps<kPre | kAfter, N>(st, s, p, reps);
                case kJointNow:
                    return Steps<kJointNow, N>(st, s, p, reps);
                case kJointNow | kPre:
                    return Steps<kJointNow | kPre, N>(st, s, p, reps);
                case kJointNow | kAfter:
                    return Steps<kJointNow | kAfter, N>(st, s, p, reps);
                default:
                    return Steps<kJointNow | kPre | kAfter, N>(st, s, p, reps);
            }
        } else {
            if (kind & kPre) return Steps<kPre, N>(st, s, p, reps);
            return Steps<0, N>(st, s, p, reps);
        }
    }

    // Every lane's tone as one byte of `out[x]` for the pass's pixels: idle lanes 0, and a
    // light lane 0 where its dark lane's tone is from 128 on (when the plan says so). Sixteen
    // pixels at a time by interleaving the planes.
    void Gather_Tones() {
        const int end = job_.first + job_.count;
        uint64_t* out = job_.tones;
        int x = job_.first;
        for (; x + 16 <= end; x += 16) {
            __m128i v[kLanes];
            for (int l = 0; l < kLanes; ++l)
                v[l] = rules_.used[l] ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rules_.input[l] + x))
                                      : _mm_setzero_si128();
            if (rules_.lightOff)
                for (int l = 4; l < 6; ++l)
                    v[l] = _mm_andnot_si128(_mm_cmpgt_epi8(_mm_setzero_si128(), v[l - 4]), v[l]);
            __m128i a[kLanes], b[kLanes];
            for (int i = 0; i < 4; ++i) {
                a[2 * i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
                a[2 * i + 1] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
            }
            for (int i = 0; i < 2; ++i) {
                b[4 * i] = _mm_unpacklo_epi16(a[4 * i], a[4 * i + 2]);
                b[4 * i + 1] = _mm_unpackhi_epi16(a[4 * i], a[4 * i + 2]);
                b[4 * i + 2] = _mm_unpacklo_epi16(a[4 * i + 1], a[4 * i + 3]);
                b[4 * i + 3] = _mm_unpackhi_epi16(a[4 * i + 1], a[4 * i + 3]);
            }
            for (int i = 0; i < 4; ++i) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 * i),
                                 _mm_unpacklo_epi32(b[i], b[4 + i]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 * i + 2),
                                 _mm_unpackhi_epi32(b[i], b[4 + i]));
            }
        }
        for (; x < end; ++x) {
            uint8_t tones[kLanes] = {};
            for (int l = 0; l < kLanes; ++l)
                if (rules_.used[l]) tones[l] = rules_.input[l][x];
            if (rules_.lightOff)
                for (int l = 4; l < 6; ++l)
                    if (tones[l - 4] >= 128) tones[l] = 0;
            uint64_t key = 0;
            for (int l = kLanes - 1; l >= 0; --l) key = key << 8 | tones[l];
            out[x] = key;
        }
    }

    BRISQUEL_LANE_INLINE Pixel_Setup<Shares> Setup(uint64_t key, bool joint) const {
        uint32_t tones[kLanes];
        for (int l = 0; l < kLanes; ++l) tones[l] = static_cast<uint32_t>(key >> (8 * l)) & 0xFF;
        __m128i v[kLanes];
        for (int l = 0; l < kLanes; ++l)
            v[l] =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rules_.table[l] + tones[l] * kLaneFields));
        if (joint) {
            // Cyan and magenta take threshold and weights from the sum of their tones, and keep
            // their own error per pixel.
            const int sum = tones[0] + tones[1];
            for (int l = 0; l < 2; ++l) {
                const int16_t* from = rules_.joint[l] + (sum * 2 + (tones[l] == 0)) * kLaneFields;
                v[l] = _mm_insert_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                                        rules_.table[l][tones[l] * kLaneFields + kLaneScaled], kLaneScaled);
            }
        }
        // Eight lanes of eight fields to eight vectors of eight lanes.
        __m128i a[kLanes], c[kLanes];
        for (int i = 0; i < 4; ++i) {
            a[2 * i] = _mm_unpacklo_epi16(v[2 * i], v[2 * i + 1]);
            a[2 * i + 1] = _mm_unpackhi_epi16(v[2 * i], v[2 * i + 1]);
        }
        for (int i = 0; i < 2; ++i)
            for (int h = 0; h < 2; ++h) {
                c[4 * i + 2 * h] = _mm_unpacklo_epi32(a[4 * i + h], a[4 * i + 2 + h]);
                c[4 * i + 2 * h + 1] = _mm_unpackhi_epi32(a[4 * i + h], a[4 * i + 2 + h]);
            }
        // c[j] (j < 4) holds fields 2j, 2j + 1 of lanes 0 to 3; c[4 + j] those of lanes 4 to 7.
        __m128i field[kLaneFields];
        for (int j = 0; j < 4; ++j) {
            field[2 * j] = _mm_unpacklo_epi64(c[j], c[4 + j]);
            field[2 * j + 1] = _mm_unpackhi_epi64(c[j], c[4 + j]);
        }
        Pixel_Setup<Shares> s;
        s.scaled = field[kLaneScaled];
        s.base = field[kLaneBase];
        s.noise = field[kLaneNoise];
        const __m128i code = field[kLaneCode];
        s.shares.Prepare(code, field[kLaneBehind1], field[kLaneBehind2], field[kLaneBelow1],
                         field[kLaneBelow2]);
        s.pre = Mask_Of(code, FullDecay ? kLaneDecayFull : kLaneDecayHalf);
        if constexpr (TwoLevel) {
            s.high = Mask_Of(code, kLaneHigh);
            s.dotValue = _mm_sub_epi16(_mm_set1_epi16(4080), _mm_and_si128(Mask_Of(code, kLaneTwoLevel),
                                                                           _mm_set1_epi16(4080 - 4064)));
        } else {
            s.high = _mm_setzero_si128();
            s.dotValue = _mm_set1_epi16(4080);
        }
        {
            __m128i behind, below;
            s.dotKept = s.shares.Split(s.dotValue, s.dotValue, behind, below);
            s.dotBehind = behind;
        }
        if constexpr (Joint) {
            s.after = Mask_Of(code, FullDecay ? kLaneAfterFull : kLaneAfterHalf);
            const __m128i nonZero = Mask_Of(code, kLaneNonZero);
            s.cyanMay = _mm_and_si128(nonZero, _mm_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0));
            s.magentaMay = _mm_and_si128(nonZero, _mm_setr_epi16(0, -1, 0, 0, 0, 0, 0, 0));
        } else {
            s.after = s.cyanMay = s.magentaMay = _mm_setzero_si128();
        }
        return s;
    }

    // The steps of one pixel from output pixel p on: `N` of them as straight code, or `reps`
    // in a loop where N is 0.
    //
    // Tone-0 lanes place no dot, so their decay can run beside the dot decision of the
    // others instead of after it; the carried error waits on the shorter of the two paths.
    // Within a pixel the next step's sum is taken as (its addend + e) - D - B rather than
    // (e - D - B) + its addend: the same 16-bit result, one add fewer after the shares.
    //
    // A step's share for the entry below (D) is kept in a register until the next step adds
    // its share for the entry behind, which is the same entry: one store for both.
    template <int Kind, int N>
    BRISQUEL_LANE_INLINE void Steps(Pass_State& st, const Pixel_Setup<Shares>& s, int p, int reps) {
        constexpr bool kAhead = (Kind & kAfter) == 0;
        // Where a select takes one instruction, a step decides by selects between both
        // outcomes (two-level and joint decisions keep the subtraction).
        constexpr bool kSelects = kBlendBuilt && !TwoLevel && (Kind & kJointNow) == 0;
        // The joint decision tests the 16-bit sum of two errors, which can wrap: there a dot
        // may fall on an error so low that taking the dot wraps too, and only the shares of
        // the error after the dot are exact.
        constexpr bool kSplitAfterDot = kSelects || (Kind & kJointNow) != 0;
        static_assert((Kind & kBlank) == 0, "blank pixels take Blank_Run");
        const int count = N > 0 ? N : reps;
        const int step = step_;
        const __m128i* noise = reinterpret_cast<const __m128i*>(noise_) + st.pos;
        const int start = p;
        Take_Pending(st, p);
        __m128i pending = st.pending;
        __m128i bits = _mm_setzero_si128(), bits2 = _mm_setzero_si128();
        // `at`: the entry below the step (p + 1); the entry behind is `behindAt`, the next
        // step's entry `at + stride`.
        const int stride = step * kLanes;
        int16_t* at = errors_ + (p + 1) * kLanes;
        const int behindAt = (behind_ - 1) * kLanes;
        __m128i e0 = _mm_add_epi16(st.carried, _mm_add_epi16(s.scaled, Load_At(at)));
        // What a dot takes from the entry below: its value less the other two parts.
        const __m128i dotBelow = _mm_sub_epi16(_mm_sub_epi16(Dot_Value(s), s.dotKept), s.dotBehind);
#pragma GCC unroll 8
        for (int r = 0; r < count; ++r, at += stride) {
            if (!kAhead && r > 0) e0 = _mm_add_epi16(st.carried, _mm_add_epi16(s.scaled, Load_At(at)));
            // A tone of 0 has the threshold 32767, which no error passes.
            const __m128i threshold =
                _mm_add_epi16(s.base, _mm_mullo_epi16(_mm_load_si128(noise + r), s.noise));
            __m128i dot = _mm_cmpgt_epi16(e0, threshold);
            if constexpr ((Kind & kJointNow) != 0) {
                // Both lanes test the sum of their errors; cyan takes the dot where its error is
                // the larger and its tone is not 0, else magenta where its tone is not 0.
                const __m128i swapped = _mm_shufflelo_epi16(e0, _MM_SHUFFLE(3, 2, 0, 1));
                const __m128i over = _mm_cmpgt_epi16(_mm_add_epi16(e0, swapped), threshold);
                const __m128i cyanFirst = _mm_and_si128(_mm_cmpgt_epi16(e0, swapped), s.cyanMay);
                const __m128i cyan = _mm_and_si128(over, cyanFirst);
                const __m128i magenta =
                    _mm_andnot_si128(_mm_shufflelo_epi16(cyanFirst, _MM_SHUFFLE(3, 2, 0, 1)),
                                     _mm_and_si128(over, s.magentaMay));
                dot = _mm_or_si128(
                    _mm_or_si128(cyan, _mm_andnot_si128(_mm_setr_epi16(-1, -1, 0, 0, 0, 0, 0, 0), dot)),
                    magenta);
            }
            // `dot`: the error passed the threshold; a high two-level tone prints even where it
            // did not (the small dot, with no error taken), and the large dot where it did.
            __m128i high = s.high;
            // B, D: the shares for the entries behind and below.
            __m128i B, D;
            if constexpr (kSplitAfterDot) {
                __m128i e;
                if constexpr (kSelects) {
                    // Both outcomes at once, then one-instruction selects: the dot, the light
                    // ink's refusal beside its dark ink's dot, the decay of tone-0 lanes (which
                    // never dot).
                    e = Blend(dot, _mm_sub_epi16(e0, Dot_Value(s)), e0);
                    if constexpr (DarkLight) {
                        const __m128i darkDot = _mm_slli_si128(dot, 8);
                        e = Blend(darkDot, e0, e);
                        dot = _mm_andnot_si128(darkDot, dot);
                    }
                    if constexpr ((Kind & kPre) != 0) e = Blend(s.pre, Decayed(e0), e);
                } else if constexpr ((Kind & kPre) != 0) {
                    const __m128i taken = Taken(dot, high, s);
                    e = _mm_add_epi16(_mm_sub_epi16(_mm_andnot_si128(s.pre, e0), taken),
                                      _mm_and_si128(s.pre, Decayed(e0)));
                } else {
                    e = _mm_sub_epi16(e0, Taken(dot, high, s));
                }
                if constexpr (kAhead) {
                    // The next step's entry is neither of the two just stored.
                    if (r + 1 < count) {
                        const __m128i ahead = _mm_add_epi16(_mm_add_epi16(s.scaled, Load_At(at + stride)), e);
                        e0 = Split_Of<Kind>(s, e, ahead, B, D);
                    } else {
                        st.carried = Split_Of<Kind>(s, e, e, B, D);
                    }
                } else {
                    st.carried = Split_Of<Kind>(s, e, e, B, D);
                    st.carried = Select(s.after, Decayed(st.carried), st.carried);
                }
            } else {
                // x: the error before the dot, decayed first in the lanes that decay (which
                // never take a dot).
                __m128i x = e0;
                if constexpr ((Kind & kPre) != 0) x = Select(s.pre, Decayed(e0), e0);
                Taken(dot, high, s);
                // The shares of x wait on the error only; the dot's part comes off beside them.
                const __m128i kept = _mm_and_si128(dot, s.dotKept);
                if constexpr (kAhead) {
                    // The next step's entry is neither of the two just stored.
                    if (r + 1 < count) {
                        const __m128i ahead = _mm_sub_epi16(
                            _mm_add_epi16(_mm_add_epi16(s.scaled, Load_At(at + stride)), x), kept);
                        e0 = Split_Of<Kind>(s, x, ahead, B, D);
                    } else {
                        st.carried = Split_Of<Kind>(s, x, _mm_sub_epi16(x, kept), B, D);
                    }
                } else {
                    st.carried = Split_Of<Kind>(s, x, _mm_sub_epi16(x, kept), B, D);
                    st.carried = Select(s.after, Decayed(st.carried), st.carried);
                }
                B = _mm_sub_epi16(B, _mm_and_si128(dot, s.dotBehind));
                D = _mm_sub_epi16(D, _mm_and_si128(dot, dotBelow));
            }
            Store_At(at + behindAt, _mm_add_epi16(pending, B));
            pending = D;
            const __m128i bit = _mm_load_si128(
                reinterpret_cast<const __m128i*>(Forward ? kForwardBits[r] : kBackwardBits[r]));
            if constexpr (TwoLevel) {
                bits = _mm_or_si128(bits, _mm_and_si128(_mm_xor_si128(dot, high), bit));
                bits2 = _mm_or_si128(bits2, _mm_and_si128(_mm_and_si128(dot, high), bit));
            } else {
                bits = _mm_or_si128(bits, _mm_and_si128(dot, bit));
            }
        }
        End_Steps(st, pending, p, count);
        // A pixel's output pixels lie in one byte: move its bits to their place there.
        const int byte = start >> 3;
        const __m128i shift = _mm_cvtsi32_si128(Forward ? start & 7 : 7 - (start & 7));
        if (byte != st.accByte) {
            Flush(st);
            st.accByte = byte;
            if (st.firstByte < 0) st.firstByte = byte;
            st.lastByte = byte;
        }
        if constexpr (Forward) {
            st.acc = _mm_or_si128(st.acc, _mm_srl_epi16(bits, shift));
            if constexpr (TwoLevel) st.acc2 = _mm_or_si128(st.acc2, _mm_srl_epi16(bits2, shift));
        } else {
            st.acc = _mm_or_si128(st.acc, _mm_sll_epi16(bits, shift));
            if constexpr (TwoLevel) st.acc2 = _mm_or_si128(st.acc2, _mm_sll_epi16(bits2, shift));
        }
    }

    // A byte's dots of every lane go to the scratch at once.
    BRISQUEL_LANE_INLINE void Flush(Pass_State& st) {
        if (st.accByte < 0) return;
        Put_Byte(job_.dots + 2 * st.accByte, st.acc);
        if constexpr (TwoLevel) {
            Put_Byte(job_.dots + 2 * st.accByte + 1, st.acc2);
            st.acc2 = _mm_setzero_si128();
        }
        st.acc = _mm_setzero_si128();
        st.accByte = -1;
    }

    // Each lane's low byte, ORed into a scratch entry.
    static BRISQUEL_LANE_INLINE void Put_Byte(uint64_t* entry, __m128i bits) {
        const __m128i bytes =
            _mm_packus_epi16(_mm_and_si128(bits, _mm_set1_epi16(0xFF)), _mm_setzero_si128());
        auto* at = reinterpret_cast<__m128i*>(entry);
        _mm_storel_epi64(at, _mm_or_si128(_mm_loadl_epi64(at), bytes));
    }

    // ORs the pass's dots from the scratch into the lines, sixteen bytes at a time by turning
    // sixteen entries of eight lanes into eight lanes of sixteen bytes, and clears the scratch.
    void Write_Lines(const Pass_State& st) {
        if (st.firstByte < 0) return;
        const int from = Min_Of(st.firstByte, st.lastByte), to = Max_Of(st.firstByte, st.lastByte) + 1;
        uint64_t* const dots = job_.dots;
        for (int level = 0; level < (TwoLevel ? 2 : 1); ++level) {
            uint8_t* const* lines = level == 0 ? line_ : line2_;
            int b = from;
            for (; b + 16 <= to; b += 16) {
                __m128i t[8], u[8], w[8];
                for (int j = 0; j < 8; ++j)
                    t[j] = _mm_unpacklo_epi8(
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dots + 2 * (b + 2 * j) + level)),
                        _mm_loadl_epi64(
                            reinterpret_cast<const __m128i*>(dots + 2 * (b + 2 * j + 1) + level)));
                // t[j]: lane l of bytes 2j and 2j + 1 at 2l. Then lanes 0-3 and 4-7 of bytes 4j to 4j + 3.
                for (int j = 0; j < 4; ++j) {
                    u[j] = _mm_unpacklo_epi16(t[2 * j], t[2 * j + 1]);
                    u[4 + j] = _mm_unpackhi_epi16(t[2 * j], t[2 * j + 1]);
                }
                // Lanes (0, 1), (2, 3), (4, 5), (6, 7) of bytes 8j to 8j + 7.
                for (int j = 0; j < 2; ++j) {
                    w[j] = _mm_unpacklo_epi32(u[2 * j], u[2 * j + 1]);
                    w[2 + j] = _mm_unpackhi_epi32(u[2 * j], u[2 * j + 1]);
                    w[4 + j] = _mm_unpacklo_epi32(u[4 + 2 * j], u[4 + 2 * j + 1]);
                    w[6 + j] = _mm_unpackhi_epi32(u[4 + 2 * j], u[4 + 2 * j + 1]);
                }
                __m128i lane[kLanes];
                for (int k = 0; k < 4; ++k) {
                    lane[2 * k] = _mm_unpacklo_epi64(w[2 * k], w[2 * k + 1]);
                    lane[2 * k + 1] = _mm_unpackhi_epi64(w[2 * k], w[2 * k + 1]);
                }
                for (int i = 0; i < used_; ++i) {
                    if (!lines[i]) continue;
                    auto* at = reinterpret_cast<__m128i*>(lines[i] + b);
                    _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), lane[lane_[i]]));
                }
            }
            for (; b < to; ++b) {
                uint8_t bytes[8];
                std::memcpy(bytes, dots + 2 * b + level, sizeof bytes);
                for (int i = 0; i < used_; ++i)
                    if (lines[i]) lines[i][b] |= bytes[lane_[i]];
            }
        }
        std::memset(dots + 2 * from, 0, sizeof(uint64_t) * 2 * static_cast<size_t>(to - from));
    }

    static __m128i Decayed(__m128i e) {
        return FullDecay ? Full_Decay(e) : Half_Decay(e);
    }

    // The error a step's dot takes, with the light ink's refusal beside its dark ink's dot
    // applied to `dot` and `high` as well.
    static BRISQUEL_LANE_INLINE __m128i Taken(__m128i& dot, __m128i& high, const Pixel_Setup<Shares>& s) {
        __m128i taken = _mm_and_si128(dot, Dot_Value(s));
        if constexpr (DarkLight) {
            const __m128i darkDot = _mm_slli_si128(TwoLevel ? _mm_or_si128(dot, high) : dot, 8);
            taken = _mm_andnot_si128(darkDot, taken);
            dot = _mm_andnot_si128(darkDot, dot);
            if constexpr (TwoLevel) high = _mm_andnot_si128(darkDot, high);
        }
        return taken;
    }

    Lane_Job& job_;
    const Lane_Rules& rules_;
    int16_t* errors_;
    const int16_t* noise_;
    static constexpr int step_ = Forward ? 1 : -1;
    static constexpr int behind_ = Forward ? 0 : 2;
    int used_ = 0;
    int lane_[kLanes] = {};
    uint8_t* line_[kLanes] = {};
    uint8_t* line2_[kLanes] = {};
};

// The plans that the modules make (of every ink set, algorithm, variant and raster mode) with
// an expansion of 2, 4 or 8: their runs are built unrolled. Any other plan takes the run that
// loops over a pixel's steps: the same steps and the same results, in less code to build.
constexpr bool Unrolled_Built(int expansion, bool darkLight, bool joint, bool twoLevel, bool fullDecay) {
    const bool plain = !darkLight && !joint && !twoLevel;
    const bool light = darkLight && !twoLevel;
    switch (expansion) {
        case 2:
            return plain || (joint && !fullDecay) || (light && !fullDecay) || (twoLevel && fullDecay);
        case 4:
            return plain || ((joint || light) && !fullDecay);
        case 8:
            return (plain && fullDecay) || ((joint || light) && !fullDecay);
        default:
            return false;
    }
}

template <class Shares, bool DarkLight, bool Joint, bool FullDecay, bool TwoLevel, int Unrolled, bool Forward>
void Run_Runner(Lane_Job& job) {
    if constexpr (Unrolled_Built(Unrolled, DarkLight, Joint, TwoLevel, FullDecay))
        Lane_Runner<Shares, DarkLight, Joint, FullDecay, TwoLevel, Unrolled, Forward>(job).Run();
    else
        Lane_Runner<Shares, DarkLight, Joint, FullDecay, TwoLevel, 0, Forward>(job).Run();
}

template <class Shares, int Unrolled, bool FullDecay, bool Forward>
void Run_Lanes_Way(Lane_Job& job) {
    const Lane_Rules& rules = *job.rules;
    if (rules.joint[0])
        Run_Runner<Shares, false, true, FullDecay, false, Unrolled, Forward>(job);
    else if (rules.darkLight && rules.twoLevel)
        Run_Runner<Shares, true, false, FullDecay, true, Unrolled, Forward>(job);
    else if (rules.darkLight)
        Run_Runner<Shares, true, false, FullDecay, false, Unrolled, Forward>(job);
    else if (rules.twoLevel)
        Run_Runner<Shares, false, false, FullDecay, true, Unrolled, Forward>(job);
    else
        Run_Runner<Shares, false, false, FullDecay, false, Unrolled, Forward>(job);
}

// Each direction its own copy: the steps' strides, the entry behind and the bits of a pixel
// become constants.
template <class Shares, int Unrolled, bool FullDecay>
void Run_Lanes_For(Lane_Job& job) {
    if (job.forward)
        Run_Lanes_Way<Shares, Unrolled, FullDecay, true>(job);
    else
        Run_Lanes_Way<Shares, Unrolled, FullDecay, false>(job);
}

template <class Shares, int Unrolled>
void Run_Lanes_Unrolled(Lane_Job& job) {
    if (job.rules->fullDecay)
        Run_Lanes_For<Shares, Unrolled, true>(job);
    else
        Run_Lanes_For<Shares, Unrolled, false>(job);
}

// The pass with the given way of splitting the error.
template <class Shares>
void Run_Lanes(Lane_Job& job) {
    switch (job.expansion) {
        case 2:
            return Run_Lanes_Unrolled<Shares, 2>(job);
        case 4:
            return Run_Lanes_Unrolled<Shares, 4>(job);
        case 8:
            return Run_Lanes_Unrolled<Shares, 8>(job);
        default:
            return Run_Lanes_Unrolled<Shares, 0>(job);
    }
}

}  // namespace
}  // namespace brisquel::core::halftone

#undef BRISQUEL_LANE_INLINE

#endif
