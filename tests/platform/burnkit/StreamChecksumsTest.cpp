/*
 * Checks that chunk checksums depend on the bytes alone, not on how Add calls cut them, and that a
 * changed bit stays within its own chunk's checksum.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/burnkit/StreamChecksums.h"

namespace brisquel::burnkit {
namespace {

// The i / 251 term breaks the 256-byte period that i * 7 alone would have once cut to a byte.
std::vector<std::uint8_t> Pattern(std::size_t bytes) {
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return data;
}

TEST(StreamChecksumsTest, PiecesOfAnySizeGiveTheSameChunks) {
    const auto data = Pattern(StreamChecksums::kChunkBytes * 3 + 1000);
    StreamChecksums whole;
    whole.Add(data);
    whole.Finish();
    // Three full chunks, and the 1000-byte rest as a fourth.
    ASSERT_EQ(whole.Chunks().size(), 4u);
    EXPECT_EQ(whole.Bytes(), data.size());

    for (const std::size_t piece : {1u, 2047u, 2048u, 65536u}) {
        StreamChecksums pieces;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            pieces.Add(std::span(data).subspan(at, std::min(piece, data.size() - at)));
        }
        pieces.Finish();
        EXPECT_EQ(pieces.Chunks(), whole.Chunks()) << piece;
    }
    EXPECT_EQ(whole.Chunks()[0], StreamChecksums::Hash(std::span(data).first(StreamChecksums::kChunkBytes)));
}

TEST(StreamChecksumsTest, OneFlippedBitChangesOnlyItsChunk) {
    auto data = Pattern(StreamChecksums::kChunkBytes * 2);
    StreamChecksums before, after;
    before.Add(data);
    // This is byte 5 of the second chunk. Without Finish, both full chunks must be there after Add
    // alone.
    data[StreamChecksums::kChunkBytes + 5] ^= 1;
    after.Add(data);
    EXPECT_EQ(before.Chunks()[0], after.Chunks()[0]);
    EXPECT_NE(before.Chunks()[1], after.Chunks()[1]);
}

}  // namespace
}  // namespace brisquel::burnkit
