// The formatter's word-at-a-time kernels against the plain byte-by-byte forms they replaced:
// same bytes out for random and structured input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "driver/formatter/Bit_Transposer.h"
#include "driver/formatter/Pass_Mask.h"
#include "driver/formatter/Raster_Row.h"
#include "driver/formatter/SwathCompressor.h"

using namespace brisquel::formatter;

namespace {

// The column compressor written out byte by byte.
size_t ReferenceCompress(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                         unsigned direction) {
    const size_t n = columnBytes;
    // Each column gets a 32 bit header with one flag bit per byte below the tag bits, and 28 is
    // the longest column accepted. Data shorter than one column also returns 0, so at least one
    // column exists below.
    if (n == 0 || n > 28 || data.size() < n) return 0;
    const size_t columns = data.size() / n;
    const size_t raw = columns * n;
    size_t total = 0;
    for (size_t c = 0; c < columns; ++c) {
        // Direction 2 takes the columns from last to first, but the bytes inside a column keep
        // their order; any other value goes forward.
        const uint8_t* col = data.data() + (direction == 2 ? (columns - 1 - c) : c) * n;
        uint8_t zeroBytes[28], repeatBytes[28];
        size_t zeroCount = 0, repeatCount = 0;
        // Bit 31 marks the zero form and bit 30 the repeat form; the low n bits flag the bytes
        // left out, with the first byte at bit n - 1.
        uint32_t zeroHeader = 0x80000000u, repeatHeader = 0x40000000u;
        for (size_t i = 0; i < n; ++i) {
            uint32_t bit = 1u << (n - 1 - i);
            if (col[i] == 0)
                zeroHeader |= bit;
            else
                zeroBytes[zeroCount++] = col[i];
            // The first byte has no predecessor and is kept even when zero, so the repeat form
            // holds at least one byte, while a blank column in zero form is just its header.
            if (i > 0 && col[i] == col[i - 1])
                repeatHeader |= bit;
            else
                repeatBytes[repeatCount++] = col[i];
        }
        // A tie goes to the repeat form. For n = 4 and column 00 00 05 05 the zero form is
        // 0x8000000C with 05 05 and the repeat form 0x40000005 with 00 05; both keep two bytes, so
        // the second is written.
        const bool zero = zeroCount < repeatCount;
        const uint32_t header = zero ? zeroHeader : repeatHeader;
        const size_t count = zero ? zeroCount : repeatCount;
        total += 4 + count;
        // Tested before the column is written, so output is not overrun. The packed swath must be
        // strictly shorter than the raw one; on a refusal, columns already written stay in output.
        if (total >= raw || total > output.size()) return 0;
        uint8_t* out = output.data() + total - 4 - count;
        out[0] = static_cast<uint8_t>(header >> 24);
        out[1] = static_cast<uint8_t>(header >> 16);
        out[2] = static_cast<uint8_t>(header >> 8);
        out[3] = static_cast<uint8_t>(header);
        std::memcpy(out + 4, zero ? zeroBytes : repeatBytes, count);
    }
    return total;
}

// Swath bytes of one kind: mostly blank, runs of repeats, solid, or noise.
std::vector<uint8_t> MakeSwath(std::mt19937& rng, size_t size, unsigned kind) {
    std::vector<uint8_t> data(size, 0);
    // The value that kind 1 repeats. It stays 0 until r first comes out as 0, and the byte that
    // draws a new value is itself blank because r < 3 holds as well.
    uint8_t run = 0;
    for (auto& b : data) {
        const unsigned r = rng() % 16;
        switch (kind) {
            case 0:  // sparse dots
                b = r == 0 ? static_cast<uint8_t>(1u << (rng() % 8)) : 0;
                break;
            case 1:  // runs of one value with zeros between
                if (r == 0) run = static_cast<uint8_t>(rng());
                b = r < 3 ? 0 : run;
                break;
            case 2:  // solid
                b = 0xFF;
                break;
            case 3:  // a few values only, so zero and repeat tie often
                b = static_cast<uint8_t>(std::array<uint8_t, 3>{0, 0xAA, 0x55}[r % 3]);
                break;
            default:  // noise
                b = static_cast<uint8_t>(rng());
        }
    }
    return data;
}

// The compressor as it runs here (the build for wider instructions where the processor has
// them) and the build for every x86-64.
using Compressor = size_t (*)(std::span<uint8_t>, std::span<const uint8_t>, unsigned, unsigned);
// Naming the baseline build keeps it tested on processors where CompressSwath runs the wider one.
const Compressor kCompressors[] = {&CompressSwath, &CompressSwath_Baseline};

TEST(FastCompressor, SameBytesAsByteByByteCompressor) {
    std::mt19937 rng(11);
    // Columns of 1 or 3 bytes cannot shrink, since each costs a 4 byte header, so those widths
    // check the refusal; the larger ones can reach packed output.
    for (unsigned n : {1u, 3u, 8u, 16u, 17u, 24u, 26u, 28u}) {
        for (unsigned kind = 0; kind < 5; ++kind) {
            for (unsigned direction : {1u, 2u}) {
                for (int trial = 0; trial < 6; ++trial) {
                    // Odd sizes leave a partial column at the end, which both must ignore.
                    const size_t size = n * (1 + rng() % 200) + (trial == 5 ? rng() % n : 0);
                    const std::vector<uint8_t> data = MakeSwath(rng, size, kind);
                    // Ample room, room that runs out, and room that ends just past the packed
                    // length, where the last columns have no slack to write into.
                    std::vector<uint8_t> probe(size);
                    // For data that does not shrink, packed is 0 and the last room is 3 bytes,
                    // less than one header, so a refusal is expected again.
                    const size_t packed = ReferenceCompress(probe, data, n, direction);
                    for (size_t room : {size, size / 3 + 1, packed + 3}) {
                        std::vector<uint8_t> expected(room, 0xEE);
                        const size_t want = ReferenceCompress(expected, data, n, direction);
                        for (Compressor compress : kCompressors) {
                            std::vector<uint8_t> actual(room, 0xEE);
                            ASSERT_EQ(compress(actual, data, n, direction), want)
                                << "n " << n << " kind " << kind << " direction " << direction;
                            // Compares just the first want bytes: the compressors may leave
                            // anything in the rest of the room, and in all of it after a refusal.
                            ASSERT_TRUE(std::equal(actual.begin(), actual.begin() + want, expected.begin()))
                                << "n " << n << " kind " << kind << " direction " << direction;
                        }
                    }
                }
            }
        }
    }
}

TEST(FastCompressor, ColumnsAtTheVeryEndOfTheBuffer) {
    // The data ends where its allocation ends, so a scan past the last column would be caught
    // by the address sanitizer; the result must still match.
    std::mt19937 rng(5);
    for (unsigned n : {1u, 5u, 24u, 28u}) {
        for (size_t columns : {size_t{1}, size_t{2}, size_t{3}, size_t{40}}) {
            auto data = std::make_unique<uint8_t[]>(columns * n);
            for (size_t i = 0; i < columns * n; ++i) data[i] = rng() % 4 ? 0 : static_cast<uint8_t>(rng());
            std::vector<uint8_t> expected(columns * n + 64), actual(columns * n + 64);
            const std::span<const uint8_t> in{data.get(), columns * n};
            for (unsigned direction : {1u, 2u}) {
                const size_t want = ReferenceCompress(expected, in, n, direction);
                for (Compressor compress : kCompressors) {
                    ASSERT_EQ(compress(actual, in, n, direction), want);
                    ASSERT_TRUE(std::equal(actual.begin(), actual.begin() + want, expected.begin()));
                }
            }
        }
    }
}

TEST(FastCompressor, DenseLastColumnFillingTheOutputWritesNothingPastIt) {
    // A blank column, then one keeping most of its bytes: the packed swath is exactly as long
    // as the room given, and the byte after that room must stay untouched.
    for (unsigned direction : {1u, 2u}) {
        std::vector<uint8_t> data(48, 0);
        // The dense column must be packed last, which makes it the second in memory going forward
        // and the first for direction 2.
        uint8_t* dense = data.data() + (direction == 1 ? 24 : 0);
        // Bytes 1, 3, ... 23 at even offsets leave 12 isolated zeros, so the zero form keeps 12
        // bytes where the repeat form would keep all 24.
        for (unsigned i = 0; i < 24; i += 2) dense[i] = static_cast<uint8_t>(i + 1);
        std::vector<uint8_t> expected(64);
        const size_t want = ReferenceCompress(expected, data, 24, direction);
        ASSERT_EQ(want, 4u + 4u + 12u);
        for (Compressor compress : kCompressors) {
            std::vector<uint8_t> buffer(want + 1, 0xEE);
            ASSERT_EQ(compress(std::span<uint8_t>(buffer).first(want), data, 24, direction), want);
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + want, expected.begin()));
            EXPECT_EQ(buffer[want], 0xEE) << "direction " << direction;
        }
    }
}

// The phase split written out bit by bit: phase k of p holds pixels k, k + p, ... of the
// trimmed, phase-aligned range, packed MSB first.
struct Reference_Row {
    bool empty = true;
    // Byte positions inside a phase, with end exclusive; phases[k][0] is the byte at first, not at
    // 0.
    unsigned first = 0, end = 0;
    std::vector<std::vector<uint8_t>> phases;
};

Reference_Row ReferenceStore(const uint8_t* line, unsigned xStart, unsigned xEnd, unsigned phases,
                             unsigned bytesPerPhase) {
    Reference_Row r;
    // xStart and xEnd count bytes of the line. The clamp keeps the backward scan inside the line,
    // and an xStart at or past the clamped end leaves the row empty.
    xEnd = std::min(xEnd, bytesPerPhase * phases);
    while (xStart < xEnd && line[xStart] == 0) ++xStart;
    while (xEnd > xStart && line[xEnd - 1] == 0) --xEnd;
    if (xStart >= xEnd) return r;
    r.empty = false;
    // A group of phases line bytes becomes one byte in each phase, so the range is widened to
    // whole groups. With 4 phases, xStart 6 and xEnd 9 give aligned 4 and length 8, hence first 1
    // and end 3. The clamp above is a multiple of phases, so rounding up cannot leave the line.
    const unsigned aligned = xStart - xStart % phases;
    const unsigned length = (xEnd - aligned + phases - 1) / phases * phases;
    r.first = aligned / phases;
    r.end = r.first + length / phases;
    r.phases.assign(phases, std::vector<uint8_t>(r.end - r.first, 0));
    // Runs over the widened range, so dots outside xStart to xEnd are kept too when they share a
    // group with it.
    for (unsigned bit = 0; bit < length * 8; ++bit) {
        const unsigned pixel = aligned * 8 + bit;
        if (!((line[pixel / 8] >> (7 - pixel % 8)) & 1)) continue;
        const unsigned k = pixel % phases, at = pixel / phases - r.first * 8;
        r.phases[k][at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
    }
    return r;
}

TEST(FastPhaseSplit, SameBytesAsBitByBitSplit) {
    std::mt19937 rng(3);
    for (unsigned phases : {1u, 2u, 4u, 8u}) {
        for (unsigned kind = 0; kind < 5; ++kind) {
            for (int trial = 0; trial < 40; ++trial) {
                const unsigned bytesPerPhase = 1 + rng() % 90;
                const unsigned lineBytes = bytesPerPhase * phases;
                std::vector<uint8_t> line = MakeSwath(rng, lineBytes, kind);
                // Blank stretches at either end exercise the trimming.
                const unsigned blankLeft = rng() % (lineBytes + 1), blankRight = rng() % (lineBytes + 1);
                // The two blank stretches may overlap or cover the whole line, which produces
                // empty rows.
                std::fill(line.begin(), line.begin() + blankLeft, 0);
                std::fill(line.end() - blankRight, line.end(), 0);
                const unsigned xStart = rng() % (lineBytes + 1);
                // Reaches as far as lineBytes + 7, past the end of the line, so Store has to clamp
                // it as the reference does.
                const unsigned xEnd = xStart + rng() % (lineBytes + 8 - xStart);
                std::vector<uint8_t> slot(lineBytes, 0xEE);
                Raster_Row row;
                row.Store(9, line.data(), xStart, xEnd, phases, bytesPerPhase, slot.data());
                const Reference_Row want = ReferenceStore(line.data(), xStart, xEnd, phases, bytesPerPhase);
                ASSERT_EQ(row.Empty(), want.empty);
                if (want.empty) continue;
                ASSERT_EQ(row.First(), want.first);
                ASSERT_EQ(row.End(), want.end);
                for (unsigned k = 0; k < phases; ++k) {
                    const uint8_t* p = row.Phase(k);
                    // Phase(k) is indexed from the start of the phase and the reference from
                    // want.first, hence the offset on one side only.
                    ASSERT_TRUE(std::equal(p + want.first, p + want.end, want.phases[k].begin()))
                        << "phases " << phases << " kind " << kind << " trial " << trial << " phase " << k;
                    // Nothing outside the stored range is touched.
                    for (unsigned i = 0; i < bytesPerPhase; ++i) {
                        if (i < want.first || i >= want.end) {
                            ASSERT_EQ(p[i], 0xEE);
                        }
                    }
                }
            }
        }
    }
}

TEST(FastPassMask, MasksAndCountsLikeByteByByte) {
    std::mt19937 rng(13);
    for (unsigned kind : {0u, 1u, 2u, 3u, 9u}) {
        const auto mask = Pass_Mask::Create(kind);
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<uint8_t> bytes = MakeSwath(rng, 64, trial % 5);
            const unsigned first = rng() % 20, end = first + rng() % 44;
            // Can exceed the pass count of the kind, such as kind 0 with its single pass, so Apply
            // and Pattern must treat such a number alike.
            const unsigned pass = rng() % 4;
            std::vector<uint8_t> expected = bytes;
            // Both counters start at 5 to show that Apply adds to the caller's count instead of
            // setting it; dots are counted after masking.
            uint32_t want = 5;
            for (unsigned i = first; i < end; ++i) {
                expected[i] &= mask->Pattern(pass);
                want += static_cast<uint32_t>(std::bitset<8>(expected[i]).count());
            }
            uint32_t dots = 5;
            EXPECT_EQ(mask->Apply(pass, bytes.data() + first, bytes.data() + end, &dots),
                      mask->Pattern(pass));
            ASSERT_EQ(bytes, expected) << "kind " << kind << " trial " << trial;
            ASSERT_EQ(dots, want) << "kind " << kind << " trial " << trial;
        }
    }
}

TEST(FastTransposer, SameColumnsAsBitByBit) {
    std::mt19937 rng(17);
    for (unsigned kind = 0; kind < 5; ++kind) {
        for (int trial = 0; trial < 30; ++trial) {
            std::vector<std::vector<uint8_t>> rows(8);
            const uint8_t* pointers[8];
            for (int k = 0; k < 8; ++k) {
                // Some rows blank, as for nozzles with nothing to print.
                rows[k] = rng() % 4 ? MakeSwath(rng, 80, kind) : std::vector<uint8_t>(80, 0);
                pointers[k] = rows[k].data();
            }
            // columns is at most the 8 * (80 - start) pixels that remain after start, so no row is
            // read past its 80 bytes.
            const unsigned start = rng() % 20, columns = rng() % (8 * (80 - start) + 1);
            const unsigned stride = 1 + rng() % 26;
            // Whole bytes are transposed: 9 columns make 2 bytes and so 16 output columns. Zero is
            // handled apart because columns - 1 would wrap around in unsigned arithmetic.
            const unsigned bytes = columns == 0 ? 0 : (columns - 1) / 8 + 1;
            std::vector<uint8_t> expected(size_t{bytes} * 8 * stride + 1, 0xEE);
            bool any = false;
            for (unsigned pixel = 0; pixel < bytes * 8; ++pixel) {
                uint8_t column = 0;
                for (unsigned k = 0; k < 8; ++k) {
                    const unsigned bit = (pointers[k][start + pixel / 8] >> (7 - pixel % 8)) & 1;
                    column |= static_cast<uint8_t>(bit << k);
                }
                expected[size_t{pixel} * stride] = column;
                any = any || column != 0;
            }
            std::vector<uint8_t> actual(expected.size(), 0xEE);
            ASSERT_EQ(Bit_Transposer::Transpose(pointers, actual.data(), start, stride, columns), any);
            // Both vectors hold 0xEE between the strides and in one extra byte at the end, so a
            // write outside the columns fails here too.
            ASSERT_EQ(actual, expected) << "kind " << kind << " trial " << trial;
        }
    }
}

}  // namespace
