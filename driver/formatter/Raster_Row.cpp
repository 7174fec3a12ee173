#include "driver/formatter/Raster_Row.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::formatter {

namespace {
// kPhaseWords[t][j][b]: byte b at place j of a block of eight input bytes, split into 2, 4
// or 8 phases (t = 0, 1, 2). Phase k of p takes pixels k, k + p, ... of each input byte,
// packed MSB first, so every p input bytes make one phase byte; the block's 8 / p bytes of
// phase k are bytes k * 8 / p onwards of the word, in order.
struct PhaseWords {
    uint64_t table[3][8][256] = {};
    PhaseWords() {
        const unsigned phases[3] = {2, 4, 8};
        for (unsigned t = 0; t < 3; ++t) {
            const unsigned p = phases[t], per = 8 / p;
            for (unsigned j = 0; j < 8; ++j)
                for (unsigned b = 0; b < 256; ++b) {
                    uint64_t word = 0;
                    for (unsigned k = 0; k < p; ++k) {
                        unsigned v = 0;
                        for (unsigned x = k; x < 8; x += p) v = (v << 1) | ((b >> (7 - x)) & 1);
                        const unsigned lane = k * per + j / p;
                        word |= uint64_t{v} << (8 * lane + per * (p - 1 - j % p));
                    }
                    table[t][j][b] = word;
                }
        }
    }
};
const PhaseWords kPhaseWordsHolder;
const auto& kPhaseWords = kPhaseWordsHolder.table;

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first non-zero byte of [begin, end), or end.
unsigned SkipZerosForward(const uint8_t* line, unsigned begin, unsigned end) {
    while (begin + 8 <= end && Load64(line + begin) == 0) begin += 8;
    while (begin < end && line[begin] == 0) ++begin;
    return begin;
}

// One past the last non-zero byte of [begin, end), or begin.
unsigned SkipZerosBackward(const uint8_t* line, unsigned begin, unsigned end) {
    while (end >= begin + 8 && Load64(line + end - 8) == 0) end -= 8;
    while (end > begin && line[end - 1] == 0) --end;
    return end;
}

// Splits `length` bytes (a multiple of P) of `in` into P phases, phase k written from
// out + k * bytesPerPhase: eight input bytes at a time, eight table words ORed give eight
// phase bytes, 8 / P for each phase.
template <unsigned P>
void SplitPhases(const uint8_t* in, unsigned length, uint8_t* out, unsigned bytesPerPhase) {
    constexpr unsigned per = 8 / P;
    const auto& words = kPhaseWords[P == 2 ? 0 : P == 4 ? 1 : 2];
    unsigned done = 0;
#if defined(__SSE2__)
    if constexpr (P == 4) {
        // Sixteen input bytes at a time. Each byte b goes into two lanes, b << 4 and b, so that
        // the sign bits give pixels k + 4 and k of every byte; the lanes of each group of four
        // bytes reversed, a movemask gives phase k's bytes MSB first, and each doubling moves the
        // next pixel up. (The shift by four pulls the neighbour's bits into the low nibble only,
        // which three doublings never reach.)
        for (; done + 16 <= length; done += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
            const __m128i y = _mm_slli_epi16(x, 4);
            __m128i lo = _mm_unpacklo_epi8(y, x), hi = _mm_unpackhi_epi8(y, x);
            lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0x1B), 0x1B);
            hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0x1B), 0x1B);
            for (unsigned k = 0; k < 4; ++k) {
                const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(lo)) |
                                      static_cast<uint32_t>(_mm_movemask_epi8(hi)) << 16;
                std::memcpy(out + static_cast<size_t>(k) * bytesPerPhase + done / 4, &bits, sizeof bits);
                lo = _mm_add_epi8(lo, lo);
                hi = _mm_add_epi8(hi, hi);
            }
        }
    }
    if constexpr (P == 2) {
        // Sixteen input bytes at a time, each byte b in four lanes b << 6, b << 4, b << 2 and b:
        // the sign bits give pixels k + 6, k + 4, k + 2 and k, the groups of each pair of bytes
        // swapped so that a movemask gives phase k's bytes MSB first; one doubling moves to the
        // next phase. (The shifts pull neighbours' bits only below the two top bits.)
        for (; done + 16 <= length; done += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
            const __m128i x2 = _mm_slli_epi16(x, 2), x4 = _mm_slli_epi16(x, 4), x6 = _mm_slli_epi16(x, 6);
            const __m128i u0 = _mm_unpacklo_epi8(x6, x4), u1 = _mm_unpackhi_epi8(x6, x4);
            const __m128i w0 = _mm_unpacklo_epi8(x2, x), w1 = _mm_unpackhi_epi8(x2, x);
            __m128i g[4] = {_mm_unpacklo_epi16(u0, w0), _mm_unpackhi_epi16(u0, w0),
                            _mm_unpacklo_epi16(u1, w1), _mm_unpackhi_epi16(u1, w1)};
            for (__m128i& v : g) v = _mm_shuffle_epi32(v, 0xB1);
            for (unsigned k = 0; k < 2; ++k) {
                uint64_t bits = 0;
                for (unsigned q = 0; q < 4; ++q) {
                    bits |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(g[q]))} << (16 * q);
                    g[q] = _mm_add_epi8(g[q], g[q]);
                }
                std::memcpy(out + static_cast<size_t>(k) * bytesPerPhase + done / 2, &bits, sizeof bits);
            }
        }
    }
    if constexpr (P == 8) {
        // Sixteen input bytes at a time: with the bytes of each half reversed, the byte sign
        // bits give pixel 0 of bytes 0-7 and 8-15 as two phase bytes, MSB first; each doubling
        // moves the next pixel up.
        for (; done + 16 <= length; done += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            for (unsigned k = 0; k < 8; ++k) {
                const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(v));
                uint8_t* o = out + static_cast<size_t>(k) * bytesPerPhase + done / 8;
                o[0] = static_cast<uint8_t>(bits);
                o[1] = static_cast<uint8_t>(bits >> 8);
                v = _mm_add_epi8(v, v);
            }
        }
    }
#endif
    for (; done + 8 <= length; done += 8) {
        const uint8_t* b = in + done;
        const uint64_t word = words[0][b[0]] | words[1][b[1]] | words[2][b[2]] | words[3][b[3]] |
                              words[4][b[4]] | words[5][b[5]] | words[6][b[6]] | words[7][b[7]];
        uint8_t split[8];
        for (unsigned i = 0; i < 8; ++i) split[i] = static_cast<uint8_t>(word >> (8 * i));
        for (unsigned k = 0; k < P; ++k)
            std::memcpy(out + static_cast<size_t>(k) * bytesPerPhase + done / P, split + k * per, per);
    }
    if (done < length) {
        // A tail of whole phase groups, fewer than eight bytes.
        uint64_t word = 0;
        for (unsigned j = 0; done + j < length; ++j) word |= words[j][in[done + j]];
        uint8_t split[8];
        for (unsigned i = 0; i < 8; ++i) split[i] = static_cast<uint8_t>(word >> (8 * i));
        for (unsigned k = 0; k < P; ++k)
            std::memcpy(out + static_cast<size_t>(k) * bytesPerPhase + done / P, split + k * per,
                        (length - done) / P);
    }
}
}  // namespace

void Raster_Row::Store(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd, unsigned phases,
                       unsigned bytesPerPhase, uint8_t* slot) {
    row_ = row;
    stored_ = true;
    slot_ = slot;
    bytesPerPhase_ = bytesPerPhase;
    phases_ = static_cast<uint8_t>(phases);
    passIndex_ = 0xFFFF;
    mask_ = nullptr;
    passCount_ = remaining_ = 1;
    phaseCounter_ = phases_;
    first_ = end_ = 0;
    const unsigned lineBytes = bytesPerPhase * phases;
    if (xEnd > lineBytes) xEnd = lineBytes;
    if (line != nullptr && xStart < xEnd) {
        xStart = SkipZerosForward(line, xStart, xEnd);
        xEnd = SkipZerosBackward(line, xStart, xEnd);
    }
    if (line == nullptr || xStart >= xEnd) {
        empty_ = true;
        return;
    }
    empty_ = false;
    const unsigned aligned = xStart - xStart % phases;
    unsigned length = xEnd - aligned;
    length = (length + phases - 1) / phases * phases;
    first_ = aligned / phases;
    end_ = first_ + length / phases;
    if (phases == 1) {
        std::memcpy(slot + first_, line + aligned, length);
        return;
    }
    switch (phases) {
        case 2:
            SplitPhases<2>(line + aligned, length, slot + first_, bytesPerPhase);
            break;
        case 4:
            SplitPhases<4>(line + aligned, length, slot + first_, bytesPerPhase);
            break;
        default:
            SplitPhases<8>(line + aligned, length, slot + first_, bytesPerPhase);
    }
}

void Raster_Row::Share(const Raster_Row& other, uint32_t row) {
    *this = other;
    row_ = row;
}

void Raster_Row::Merge_Or(const Raster_Row& other) {
    if (!other.Has_Data() || other.bytesPerPhase_ != bytesPerPhase_ || other.phases_ != phases_) return;
    const unsigned first = Has_Data() ? std::min(first_, other.first_) : other.first_;
    const unsigned end = Has_Data() ? std::max(end_, other.end_) : other.end_;
    for (unsigned k = 0; k < phases_; ++k) {
        uint8_t* mine = slot_ + static_cast<size_t>(k) * bytesPerPhase_;
        const uint8_t* theirs = other.slot_ + static_cast<size_t>(k) * bytesPerPhase_;
        // Bytes outside the old range may hold an earlier row's data: clear them first.
        for (unsigned i = first; i < end; ++i)
            if (!Has_Data() || i < first_ || i >= end_) mine[i] = 0;
        if (mine != theirs)
            for (unsigned i = other.first_; i < other.end_; ++i) mine[i] |= theirs[i];
    }
    first_ = first;
    end_ = end;
    empty_ = false;
}

void Raster_Row::Set_Mask(const Pass_Mask* mask, uint16_t passCount) {
    mask_ = mask;
    passCount_ = passCount;
    remaining_ = passCount;
    phaseCounter_ = phases_;
}

void Raster_Row::Assign_Pass_Index(uint32_t swathNumber) {
    if (passIndex_ != 0xFFFF || empty_) return;
    passIndex_ = passCount_ <= 1
                     ? 0
                     : static_cast<uint16_t>((row_ % passCount_ + swathNumber % passCount_) % passCount_);
}

void Raster_Row::Use() {
    if (empty_) return;
    if (--phaseCounter_ == 0) {
        phaseCounter_ = phases_;
        ++passIndex_;
        if (--remaining_ == 0) empty_ = true;
    }
}

}  // namespace brisquel::formatter
