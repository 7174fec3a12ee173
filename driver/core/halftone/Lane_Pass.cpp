// The diffusion of all inks of a pixel in one 8 x 16-bit vector. The scalar loops wait on
// each ink's carried error from pixel to pixel; here the inks share those waits. Every step
// is 16-bit arithmetic that wraps exactly like the rules' int16 results: sums wrap modulo
// 2^16, the weight shares are arithmetic shifts taken as exact high multiplies, and the two
// decays are written as exact truncating divisions.
#include "driver/core/halftone/Lane_Pass.h"

#include "driver/core/halftone/HalftoneData.h"

#include <algorithm>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::core::halftone {

#if defined(__SSE2__)

namespace {

constexpr int kLanes = Halftone_Module::kErrorLanes;

inline __m128i Mask_Of(__m128i code, int16_t bit) {
    const __m128i b = _mm_set1_epi16(bit);
    return _mm_cmpeq_epi16(_mm_and_si128(code, b), b);
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// e / 2 truncated toward zero: e + 1 for negative e before the arithmetic shift.
inline __m128i Half_Decay(__m128i e) {
    return _mm_srai_epi16(_mm_sub_epi16(e, _mm_srai_epi16(e, 15)), 1);
}

// e x 31 / 32 truncated toward zero, without the 32-bit product: e minus ceil(e / 32) for
// e >= 0 and e minus floor(e / 32) below; the ceiling is the negated floor of -e / 32.
inline __m128i Full_Decay(__m128i e) {
    const __m128i positive = _mm_xor_si128(_mm_srai_epi16(e, 15), _mm_set1_epi16(-1));
    const __m128i negated = _mm_sub_epi16(_mm_xor_si128(e, positive), positive);
    const __m128i floored = _mm_srai_epi16(negated, 5);
    const __m128i share = _mm_sub_epi16(_mm_xor_si128(floored, positive), positive);
    return _mm_sub_epi16(e, share);
}

// What a run of steps must do beyond the plain decision: flags of its template.
enum : int {
    kPre = 1,       // tone-0 lanes decay their error before the split
    kAfter = 2,     // tone-0 lanes decay what they carry ahead (joint cyan and magenta)
    kJointNow = 4,  // lanes 0 and 1 decide together
};

// The bit of output pixel p within its byte, in every lane.
inline __m128i Bit(int bit) {
    alignas(16) static constexpr int16_t kBits[8][8] = {
        {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
        {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10},
        {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
        {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02}, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}};
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kBits[bit]));
}

// Everything of one input pixel that its expanded output pixels share.
struct Pixel_Setup {
    // cyanMay, magentaMay: lane 0 (1) only, where cyan's (magenta's) own tone is not 0.
    // b1 + b2, d1 + d2: the shares as multipliers of a signed high multiply (see Shares_Of).
    __m128i scaled, base, noise, b1, b2, d1, d2, pre, after, cyanMay, magentaMay, high, dotValue;
};

// A share e >> k is the high half of e x 2^(16 - k), exactly, for every 16-bit e. No weight set
// gives a neighbour more than two shares, so each neighbour's part is two multiplies, with a
// multiplier of 0 where a lane has fewer shares. From the code bits of one neighbour: its
// quarter, its eighth, one sixteenth, two sixteenths.
inline void Shares_Of(__m128i code, int16_t q, int16_t h, int16_t s1, int16_t s2, __m128i& first,
                      __m128i& second) {
    const __m128i mq = Mask_Of(code, q), mh = Mask_Of(code, h), ms1 = Mask_Of(code, s1),
                  ms2 = Mask_Of(code, s2);
    const __m128i quarter = _mm_set1_epi16(1 << 14), eighth = _mm_set1_epi16(1 << 13),
                  sixteenth = _mm_set1_epi16(1 << 12);
    const __m128i qh = _mm_or_si128(mq, mh);
    first =
        _mm_or_si128(_mm_and_si128(mq, quarter),
                     _mm_or_si128(_mm_and_si128(_mm_andnot_si128(mq, mh), eighth),
                                  _mm_and_si128(_mm_andnot_si128(qh, _mm_or_si128(ms1, ms2)), sixteenth)));
    second = _mm_or_si128(_mm_and_si128(ms2, sixteenth),
                          _mm_or_si128(_mm_and_si128(_mm_and_si128(mq, mh), eighth),
                                       _mm_and_si128(_mm_and_si128(ms1, qh), sixteenth)));
}

// `FullDecay`: the plan's tone-0 pixels keep 31/32 of their error; else they keep half.
// `TwoLevel`: some lanes print two dot sizes (tones from 128 always print one).
template <bool DarkLight, bool Joint, bool FullDecay, bool TwoLevel>
class Lane_Runner {
public:
    Lane_Runner(Halftone_Module& m, const Lane_Rules& rules, uint8_t* output, int lineBytes)
        : m_(m), rules_(rules), output_(output), lineBytes_(lineBytes), errors_(m.Errors.data()) {}

    void Run(int first, int count, bool forward, int& low, int& high) {
        const int expansion = m_.Expansion;
        // Entries this pass stores into: of the pass's own entries, all others stay 0.
        int storedLow = INT_MAX, storedHigh = INT_MIN;
        alignas(16) int16_t start[kLanes] = {};
        for (int l = 0; l < 6; ++l)
            if (rules_.used[l]) start[l] = m_.Carried_Error[l];
        carried_ = _mm_load_si128(reinterpret_cast<const __m128i*>(start));
        pos_ = m_.Noise_Position;
        const int step = forward ? 1 : -1;
        const int behind = forward ? 0 : 2;
        const int last = first + count - 1;
        for (int x = forward ? first : last; forward ? x <= last : x >= first; x += step) {
            uint8_t tones[kLanes];
            int any = 0;
            for (int l = 0; l < kLanes; ++l) {
                tones[l] = rules_.input[l][x];
                any |= rules_.used[l] ? tones[l] : 0;
            }
            if (rules_.lightOff) {
                // A dark tone from 128 on leaves its light lane without ink.
                for (int l = 4; l < 6; ++l)
                    if (tones[l - 4] >= 128) tones[l] = 0;
            }
            int p = forward ? x * expansion : x * expansion + expansion - 1;
            int rep = 0;
            if (any == 0 && Is_Zero(carried_)) {
                // Tone 0 and no error anywhere: such a step changes nothing but the noise. The
                // entries of a pixel lie together whatever the direction: test them at once.
                const int entry = x * expansion + 1;
                if (entry >= high || entry + expansion <= low) {
                    pos_ = (pos_ + expansion) & 1023;
                    continue;
                }
                __m128i all = Load(entry);
                for (int i = 1; i < expansion; ++i) all = _mm_or_si128(all, Load(entry + i));
                if (Is_Zero(all)) {
                    pos_ = (pos_ + expansion) & 1023;
                    continue;
                }
                while (rep < expansion && Is_Zero(Load(p + 1))) {
                    ++rep;
                    p += step;
                    pos_ = (pos_ + 1) & 1023;
                }
                if (rep == expansion) continue;
            }
            const bool joint = Joint && tones[0] < 48 && tones[1] < 48;
            const Pixel_Setup s = Setup(tones, joint);
            int kind = joint ? kJointNow : 0;
            if (_mm_movemask_epi8(s.pre)) kind |= kPre;
            if (Joint && _mm_movemask_epi8(s.after)) kind |= kAfter;
            // Direct calls, so that every run inlines with the set-up in registers.
            const int reps = expansion - rep;
            // Forward steps store at p and p + 1, backward ones at p + 1 and p + 2.
            storedLow = std::min(storedLow, forward ? p : p - reps + 2);
            storedHigh = std::max(storedHigh, forward ? p + reps + 1 : p + 3);
            switch (kind) {
                case 0:
                    Steps<0>(s, p, reps, step, behind);
                    break;
                case kPre:
                    Steps<kPre>(s, p, reps, step, behind);
                    break;
                case kAfter:
                    Steps<kAfter>(s, p, reps, step, behind);
                    break;
                case kPre | kAfter:
                    Steps<kPre | kAfter>(s, p, reps, step, behind);
                    break;
                case kJointNow:
                    Steps<kJointNow>(s, p, reps, step, behind);
                    break;
                case kJointNow | kPre:
                    Steps<kJointNow | kPre>(s, p, reps, step, behind);
                    break;
                case kJointNow | kAfter:
                    Steps<kJointNow | kAfter>(s, p, reps, step, behind);
                    break;
                default:
                    Steps<kJointNow | kPre | kAfter>(s, p, reps, step, behind);
                    break;
            }
        }
        Flush();
        alignas(16) int16_t end[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(end), carried_);
        for (int l = 0; l < 6; ++l)
            if (rules_.used[l]) m_.Carried_Error[l] = end[l];
        m_.Noise_Position = pos_;
        // Entries of the pass's pixels were 0 where it did not store; those beyond keep theirs.
        const int passLow = first * expansion + 1, passHigh = (first + count) * expansion + 1;
        int newLow = storedLow, newHigh = storedHigh;
        if (low < high && low < passLow) {
            newLow = std::min(newLow, low);
            newHigh = std::max(newHigh, std::min(high, passLow));
        }
        if (low < high && high > passHigh) {
            newLow = std::min(newLow, std::max(low, passHigh));
            newHigh = std::max(newHigh, high);
        }
        if (newLow >= newHigh) newLow = newHigh = 0;
        low = newLow;
        high = newHigh;
    }

private:
    static bool Is_Zero(__m128i v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) == 0xFFFF;
    }
    __m128i Load(int entry) const {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(errors_ + entry * kLanes));
    }
    void Store(int entry, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(errors_ + entry * kLanes), v);
    }

    Pixel_Setup Setup(const uint8_t* tones, bool joint) const {
        __m128i v[kLanes];
        for (int l = 0; l < kLanes; ++l)
            v[l] =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rules_.table[l] + tones[l] * kLaneFields));
        if (joint) {
            // Cyan and magenta take threshold and weights from the sum of their tones, and keep
            // their own error per pixel.
            const int sum = tones[0] + tones[1];
            for (int l = 0; l < 2; ++l) {
                const int16_t* from = rules_.joint[l] + (sum * 2 + (tones[l] == 0)) * kLaneFields;
                v[l] = _mm_insert_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)),
                                        rules_.table[l][tones[l] * kLaneFields + kLaneScaled], kLaneScaled);
            }
        }
        // Eight lanes of four fields to four vectors of eight lanes.
        const __m128i a01 = _mm_unpacklo_epi16(v[0], v[1]);
        const __m128i a23 = _mm_unpacklo_epi16(v[2], v[3]);
        const __m128i a45 = _mm_unpacklo_epi16(v[4], v[5]);
        const __m128i a67 = _mm_unpacklo_epi16(v[6], v[7]);
        const __m128i c0 = _mm_unpacklo_epi32(a01, a23);
        const __m128i c1 = _mm_unpackhi_epi32(a01, a23);
        const __m128i c2 = _mm_unpacklo_epi32(a45, a67);
        const __m128i c3 = _mm_unpackhi_epi32(a45, a67);
        Pixel_Setup s;
        s.scaled = _mm_unpacklo_epi64(c0, c2);
        s.base = _mm_unpackhi_epi64(c0, c2);
        s.noise = _mm_unpacklo_epi64(c1, c3);
        const __m128i code = _mm_unpackhi_epi64(c1, c3);
        Shares_Of(code, kLaneBq, kLaneBh, kLaneBs1, kLaneBs2, s.b1, s.b2);
        Shares_Of(code, kLaneDq, kLaneDh, kLaneDs1, kLaneDs2, s.d1, s.d2);
        s.pre = Mask_Of(code, FullDecay ? kLaneDecayFull : kLaneDecayHalf);
        if constexpr (TwoLevel) {
            s.high = Mask_Of(code, kLaneHigh);
            s.dotValue = _mm_sub_epi16(_mm_set1_epi16(4080), _mm_and_si128(Mask_Of(code, kLaneTwoLevel),
                                                                           _mm_set1_epi16(4080 - 4064)));
        } else {
            s.high = _mm_setzero_si128();
            s.dotValue = _mm_set1_epi16(4080);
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

    // Tone-0 lanes place no dot, so their decay can run beside the dot decision of the
    // others instead of after it; the carried error waits on the shorter of the two paths.
    // Within a pixel the next step's sum is taken as (its addend + e) - D - B rather than
    // (e - D - B) + its addend: the same 16-bit result, one add fewer after the shares.
    template <int Kind>
    void Steps(const Pixel_Setup& s, int p, int reps, int step, int behind) {
        constexpr bool kAhead = (Kind & kAfter) == 0;
        __m128i e0 = _mm_add_epi16(carried_, _mm_add_epi16(s.scaled, Load(p + 1)));
        for (int rep = 0; rep < reps; ++rep, p += step) {
            if (!kAhead && rep > 0) e0 = _mm_add_epi16(carried_, _mm_add_epi16(s.scaled, Load(p + 1)));
            const __m128i threshold = _mm_add_epi16(
                s.base, _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(kNoise[pos_])), s.noise));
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
            __m128i taken = _mm_and_si128(dot, s.dotValue);
            __m128i high = s.high;
            if constexpr (DarkLight) {
                const __m128i darkDot = _mm_slli_si128(TwoLevel ? _mm_or_si128(dot, high) : dot, 8);
                taken = _mm_andnot_si128(darkDot, taken);
                dot = _mm_andnot_si128(darkDot, dot);
                if constexpr (TwoLevel) high = _mm_andnot_si128(darkDot, high);
            }
            __m128i e;
            if constexpr ((Kind & kPre) != 0) {
                // Decaying lanes take no dot, so the two parts never meet in a lane: a sum
                // instead of a select, one step shorter.
                e = _mm_add_epi16(_mm_sub_epi16(_mm_andnot_si128(s.pre, e0), taken),
                                  _mm_and_si128(s.pre, Decayed(e0)));
            } else {
                e = _mm_sub_epi16(e0, taken);
            }
            const __m128i B = _mm_add_epi16(_mm_mulhi_epi16(e, s.b1), _mm_mulhi_epi16(e, s.b2));
            const __m128i D = _mm_add_epi16(_mm_mulhi_epi16(e, s.d1), _mm_mulhi_epi16(e, s.d2));
            Store(p + 1, D);
            Store(p + behind, _mm_add_epi16(Load(p + behind), B));
            if constexpr (kAhead) {
                // The next step's entry is neither of the two just stored.
                if (rep + 1 < reps) {
                    const __m128i ahead = _mm_add_epi16(_mm_add_epi16(s.scaled, Load(p + step + 1)), e);
                    e0 = _mm_sub_epi16(_mm_sub_epi16(ahead, D), B);
                } else {
                    carried_ = _mm_sub_epi16(_mm_sub_epi16(e, D), B);
                }
            } else {
                carried_ = _mm_sub_epi16(_mm_sub_epi16(e, D), B);
                carried_ = Select(s.after, Decayed(carried_), carried_);
            }
            if ((p >> 3) != accByte_) {
                Flush();
                accByte_ = p >> 3;
            }
            if constexpr (TwoLevel) {
                acc_ = _mm_or_si128(acc_, _mm_and_si128(_mm_xor_si128(dot, high), Bit(p & 7)));
                acc2_ = _mm_or_si128(acc2_, _mm_and_si128(_mm_and_si128(dot, high), Bit(p & 7)));
            } else {
                acc_ = _mm_or_si128(acc_, _mm_and_si128(dot, Bit(p & 7)));
            }
            pos_ = (pos_ + 1) & 1023;
        }
    }

    void Flush() {
        if (accByte_ < 0) return;
        alignas(16) int16_t bits[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(bits), acc_);
        for (int l = 0; l < kLanes; ++l)
            if (rules_.used[l])
                output_[rules_.line[l] * lineBytes_ + accByte_] |= static_cast<uint8_t>(bits[l]);
        if constexpr (TwoLevel) {
            _mm_store_si128(reinterpret_cast<__m128i*>(bits), acc2_);
            for (int l = 0; l < kLanes; ++l)
                if (rules_.used[l] && rules_.line2[l] >= 0)
                    output_[rules_.line2[l] * lineBytes_ + accByte_] |= static_cast<uint8_t>(bits[l]);
            acc2_ = _mm_setzero_si128();
        }
        acc_ = _mm_setzero_si128();
        accByte_ = -1;
    }

    static __m128i Decayed(__m128i e) { return FullDecay ? Full_Decay(e) : Half_Decay(e); }

    Halftone_Module& m_;
    const Lane_Rules& rules_;
    uint8_t* output_;
    int lineBytes_;
    int16_t* errors_;
    __m128i carried_ = _mm_setzero_si128();
    __m128i acc_ = _mm_setzero_si128();   // bits of the (small) dots
    __m128i acc2_ = _mm_setzero_si128();  // bits of the large two-level dots
    int accByte_ = -1;
    uint32_t pos_ = 0;
};

template <bool FullDecay>
void Run(Halftone_Module& m, const Lane_Rules& rules, uint8_t* output, int lineBytes, int first, int count,
         bool forward, int& low, int& high) {
    if (rules.joint[0])
        Lane_Runner<false, true, FullDecay, false>(m, rules, output, lineBytes)
            .Run(first, count, forward, low, high);
    else if (rules.darkLight && rules.twoLevel)
        Lane_Runner<true, false, FullDecay, true>(m, rules, output, lineBytes)
            .Run(first, count, forward, low, high);
    else if (rules.darkLight)
        Lane_Runner<true, false, FullDecay, false>(m, rules, output, lineBytes)
            .Run(first, count, forward, low, high);
    else if (rules.twoLevel)
        Lane_Runner<false, false, FullDecay, true>(m, rules, output, lineBytes)
            .Run(first, count, forward, low, high);
    else
        Lane_Runner<false, false, FullDecay, false>(m, rules, output, lineBytes)
            .Run(first, count, forward, low, high);
}

}  // namespace

bool Lane_Pass_Available() {
    return true;
}

void Lane_Pass(Halftone_Module& m, const Lane_Rules& rules, uint8_t* output, int lineBytes, int first,
               int count, bool forward, int& low, int& high) {
    if (rules.fullDecay)
        Run<true>(m, rules, output, lineBytes, first, count, forward, low, high);
    else
        Run<false>(m, rules, output, lineBytes, first, count, forward, low, high);
}

#else

bool Lane_Pass_Available() {
    return false;
}

void Lane_Pass(Halftone_Module&, const Lane_Rules&, uint8_t*, int, int, int, bool, int&, int&) {}

#endif

}  // namespace brisquel::core::halftone
