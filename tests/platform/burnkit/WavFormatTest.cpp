/*
 * Builds WAV files in memory, chunk by chunk, and checks where FindCdAudio places the samples or
 * that it refuses the file. Format and Extensible make the body of a format chunk, and Riff joins
 * the chunks into a file. Only 16-bit stereo PCM at 44.1 kHz is to be found, in the plain or the
 * extensible form. The same search is run on bytes in memory and on paths, where large chunks
 * before the samples and paths that are no regular file are tried.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/burnkit/WavFormat.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/TempRoot.h"

namespace brisquel::burnkit {
namespace {

// The id is copied as it stands, so it must be exactly four characters, as in "fmt " with its
// space. The body excludes the padding byte, which Riff adds.
struct Chunk {
    std::string id;
    std::vector<std::uint8_t> body;
};

// The 16-byte format body. Bytes 8 to 13, the byte rate and block align, stay zero, so the plain
// cases pass only if the search does not depend on them.
std::vector<std::uint8_t> Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                 std::uint16_t bits) {
    std::vector<std::uint8_t> f(16, 0);
    std::memcpy(&f[0], &tag, 2);
    std::memcpy(&f[2], &channels, 2);
    std::memcpy(&f[4], &rate, 4);
    std::memcpy(&f[14], &bits, 2);
    return f;
}

constexpr std::uint8_t kPcmGuid[16]{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Differs from kPcmGuid in the first byte alone, so with equal 16-bit fields only a look at the
// GUID tells the two apart.
constexpr std::uint8_t kFloatGuid[16]{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The 40-byte extensible format chunk: the plain fields, then cbSize, the valid bits, a
// stereo channel mask and the sub-format GUID.
std::vector<std::uint8_t> Extensible(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                     std::uint16_t validBits, const std::uint8_t (&guid)[16],
                                     std::uint16_t cbSize = 22) {
    auto f = Format(0xFFFE, channels, rate, bits);
    // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes, which makes the byte rate 44100 * 4 =
    // 176400.
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    const std::uint32_t byteRate = rate * blockAlign;
    std::memcpy(&f[8], &byteRate, 4);
    std::memcpy(&f[12], &blockAlign, 2);
    // Growing keeps the 16 plain bytes and appends 24 zeros, which the copies below fill in part.
    f.resize(40, 0);
    std::memcpy(&f[16], &cbSize, 2);
    std::memcpy(&f[18], &validBits, 2);
    // The low byte of the four-byte mask; it stays 3 for the mono case too.
    f[20] = 3;
    std::memcpy(&f[24], guid, 16);
    return f;
}

// The size field after RIFF stays zero, so a file is found only if the search does not rely on it.
// A dataSizeOverride other than zero changes just the size the data chunk declares; its body is
// written unchanged.
std::vector<std::uint8_t> Riff(const std::vector<Chunk>& chunks, std::uint32_t dataSizeOverride = 0) {
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        std::uint32_t size = static_cast<std::uint32_t>(c.body.size());
        if (c.id == "data" && dataSizeOverride) size = dataSizeOverride;
        // Sizes are stored low byte first: 400 is written as 0x90, 0x01, 0, 0.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        out.insert(out.end(), c.body.begin(), c.body.end());
        // Chunks start at even offsets. The padding byte is not counted in the declared size, so a
        // walk that ignored it would read the next header one byte early.
        if (c.body.size() & 1) out.push_back(0);
    }
    return out;
}

TEST(WavFormatTest, FindsTheSamplesOfCdAudioOnly) {
    const std::vector<std::uint8_t> samples(400, 7);
    const auto extensible = Extensible(2, 44100, 16, 16, kPcmGuid);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        // Both are set for a file to be found and both empty for one to be refused.
        std::optional<std::uint64_t> offset, bytes;
    };
    // Offsets add up from the 12-byte file header and 8 bytes per chunk header. Plain: 12 + 8 + 16
    // + 8 = 44. The 5-byte LIST adds 8 + 5 + 1 padding, giving 58. The extensible body of 40 bytes
    // gives 68, and a 4-byte fact chunk 12 more, 80. A declared data size beyond the file is cut
    // to the 400 bytes present.
    const std::vector<Case> cases{
        {"cd audio", Riff({{"fmt ", Format(1, 2, 44100, 16)}, {"data", samples}}), 44, 400},
        {"list chunk of odd size first",
         Riff({{"fmt ", Format(1, 2, 44100, 16)},
               {"LIST", std::vector<std::uint8_t>(5, 1)},
               {"data", samples}}),
         58, 400},
        {"100 KiB id3 chunk before the samples",
         Riff({{"fmt ", Format(1, 2, 44100, 16)},
               {"id3 ", std::vector<std::uint8_t>(100 * 1024, 9)},
               {"data", samples}}),
         44 + 8 + 100 * 1024, 400},
        {"data size beyond the file",
         Riff({{"fmt ", Format(1, 2, 44100, 16)}, {"data", samples}}, 0xFFFFFFF0u), 44, 400},
        {"48 kHz", Riff({{"fmt ", Format(1, 2, 48000, 16)}, {"data", samples}}), {}, {}},
        {"mono", Riff({{"fmt ", Format(1, 1, 44100, 16)}, {"data", samples}}), {}, {}},
        {"float", Riff({{"fmt ", Format(3, 2, 44100, 16)}, {"data", samples}}), {}, {}},
        {"extensible pcm 44.1 kHz 16-bit stereo",
         Riff({{"fmt ", Extensible(2, 44100, 16, 16, kPcmGuid)}, {"data", samples}}), 68, 400},
        {"extensible pcm behind a fact chunk",
         Riff({{"fmt ", Extensible(2, 44100, 16, 16, kPcmGuid)},
               {"fact", std::vector<std::uint8_t>(4, 0)},
               {"data", samples}}),
         80, 400},
        {"extensible float",
         Riff({{"fmt ", Extensible(2, 44100, 32, 32, kFloatGuid)}, {"data", samples}}),
         {},
         {}},
        {"extensible float sub-format with 16-bit fields",
         Riff({{"fmt ", Extensible(2, 44100, 16, 16, kFloatGuid)}, {"data", samples}}),
         {},
         {}},
        {"extensible 24-bit",
         Riff({{"fmt ", Extensible(2, 44100, 24, 24, kPcmGuid)}, {"data", samples}}),
         {},
         {}},
        {"extensible 20 valid bits of 24",
         Riff({{"fmt ", Extensible(2, 44100, 24, 20, kPcmGuid)}, {"data", samples}}),
         {},
         {}},
        {"extensible 12 valid bits of 16",
         Riff({{"fmt ", Extensible(2, 44100, 16, 12, kPcmGuid)}, {"data", samples}}),
         {},
         {}},
        {"extensible 48 kHz",
         Riff({{"fmt ", Extensible(2, 48000, 16, 16, kPcmGuid)}, {"data", samples}}),
         {},
         {}},
        {"extensible mono",
         Riff({{"fmt ", Extensible(1, 44100, 16, 16, kPcmGuid)}, {"data", samples}}),
         {},
         {}},
        {"extensible with cbSize under 22",
         Riff({{"fmt ", Extensible(2, 44100, 16, 16, kPcmGuid, 0)}, {"data", samples}}),
         {},
         {}},
        {"extensible cut to the plain 16 bytes",
         Riff({{"fmt ", std::vector<std::uint8_t>(extensible.begin(), extensible.begin() + 16)},
               {"data", samples}}),
         {},
         {}},
        {"data before fmt", Riff({{"data", samples}, {"fmt ", Format(1, 2, 44100, 16)}}), {}, {}},
        {"not riff", std::vector<std::uint8_t>(100, 'x'), {}, {}},
        {"empty", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto found = FindCdAudio(c.file, c.file.size());
        // Stops at the first mismatch, so the expected values below are dereferenced only when
        // they are set.
        ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(found->offset, *c.offset) << c.name;
            EXPECT_EQ(found->bytes, *c.bytes) << c.name;
        }
    }
}

// A file is walked chunk by chunk to its samples, however far into it they lie.
TEST(WavFormatTest, SamplesBehindLargeChunksOfAFileAreFound) {
    test::TempRoot root;
    const std::vector<std::uint8_t> samples(4000, 3);
    // The LIST body has an odd size, so its padding must be stepped over on the way through the
    // file as well.
    const auto file = Riff({{"id3 ", std::vector<std::uint8_t>(300 * 1024, 1)},
                            {"fmt ", Format(1, 2, 44100, 16)},
                            {"LIST", std::vector<std::uint8_t>(70 * 1024 + 1, 2)},
                            {"data", samples}});
    const auto path = root.path() / "tagged.wav";
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the search opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const auto found = FindCdAudio(path);
    ASSERT_TRUE(found);
    // The data chunk is last and of even size, so its samples are exactly the file's final 4000
    // bytes.
    EXPECT_EQ(found->offset, file.size() - samples.size());
    EXPECT_EQ(found->bytes, samples.size());
}

TEST(WavFormatTest, HugeChunkSizeDoesNotRunAway) {
    auto file = Riff({{"fmt ", Format(1, 2, 44100, 16)}, {"JUNK", std::vector<std::uint8_t>(4, 0)}});
    // JUNK's header starts at 12 + 8 + 16 = 36, so its size is in bytes 40 to 43. In 32-bit
    // arithmetic its body offset 44 plus 0xFFFFFFFF and one padding byte would wrap back to 44,
    // and the walk would not get past the chunk.
    file[40] = file[41] = file[42] = file[43] = 0xFF;
    EXPECT_FALSE(FindCdAudio(file, file.size()));
}

TEST(WavFormat, AnAudioFileThatIsNotARegularFileIsRefusedAtOnce) {
    test::TempRoot root;
    for (const auto& hostile : test::MakeHostilePaths(root.path())) {
        SCOPED_TRACE(hostile.what);
        // Timed for each path separately, so the failure names the one that was slow.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(FindCdAudio(hostile.path));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

}  // namespace
}  // namespace brisquel::burnkit
