/*
 * Checks that replaying a printer command stream changes only its print-mode packets: those before
 * the first page load are dropped, and one is written right behind that page load. Small helpers
 * build streams out of packets and bulk data, and a shared case table pairs each input with its
 * expected output. One test runs the table through the one-shot call, another through Feed and
 * Finish with varying splits. The others cover a sink that refuses a chunk and streams produced by
 * the real print tool.
 */
#include "devicectl/printer/PrnReplay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/formatter/Packets.h"
#include "platform/process/ChildProcess.h"
#include "sim/printer/decoder/StreamTokenizer.h"
#include "tests/support/TempRoot.h"
#include "tools/qovas-print/Png_Image.h"

namespace brisquel::devicectl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These two must stay above the constants below: initialization runs in order of definition, and
// kFirmware calls Decoy, which reads both.
const Bytes kPageLoad(PrnReplay::kPageLoadPacket.begin(), PrnReplay::kPageLoadPacket.end());
const Bytes kPrintMode(PrnReplay::kPrintModePacket.begin(), PrnReplay::kPrintModePacket.end());

// Parameters left out are zero. A packet is 8 bytes long, which the offset 48 case and the + 8
// steps in the formatter test rely on.
Bytes Packet(std::uint8_t command, std::uint8_t p1 = 0, std::uint8_t p2 = 0, std::uint8_t p3 = 0,
             std::uint8_t p4 = 0, std::uint8_t p5 = 0) {
    const auto p = formatter::MakePacket(command, p1, p2, p3, p4, p5);
    return Bytes(p.begin(), p.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Data that holds both special packets, so a replay that looked inside data would change it.
Bytes Decoy(std::size_t size) {
    Bytes data = Cat({kPrintMode, kPageLoad, kPrintMode});
    // Filler follows the 24 bytes of packets until the size is reached. Decoy(27) adds 0, 31 and
    // 62; larger values wrap to a byte.
    for (std::size_t i = 0; data.size() < size; ++i) data.push_back(static_cast<std::uint8_t>(i * 31));
    data.resize(size);
    return data;
}

const Bytes kLineFeed = Packet(0x23, 0, 0x10);
const Bytes kJobStart = Packet(0x2A, 0x80);
// A firmware payload as a job carries it (65,452 bytes), followed by two status packets.
const Bytes kFirmware = Cat({Packet(0x70, 0xFF, 0xAC), Decoy(65452), Bytes{0xA5, 0x00, 0x08}, kPrintMode,
                             Bytes{0xA5, 0x00, 0x02, 0x1B, 0x21}});

// The name is printed when a comparison fails, since both tests loop over all cases in one body.
struct ReplayCase {
    const char* name;
    Bytes input;
    Bytes expected;
};

std::vector<ReplayCase> Cases() {
    // Six packets of 8 bytes put the firmware payload at offset 48.
    Bytes sixPackets;
    for (int i = 0; i < 6; ++i) sixPackets = Cat({sixPackets, kLineFeed});
    // The length is spread over three parameters, without the 0x80 bit of the first: 0x01, 0x00,
    // 0x20 give 0x10020, or 65,568 bytes, more than 16 bits can hold.
    const Bytes swathType2 = Cat({Packet(0x46, 0x80 | 0x01, 0x00, 0x20), Decoy(0x10020)});
    const Bytes otherService = Packet(0x30, 0x0C, 0x13, 0x18, 0x4B, 0x93);
    // A page load is followed by a print-mode packet even if the input had none outside its data,
    // as the first case shows. Length fields decide what counts as data. The cut swath announces
    // 0x0100 = 256 bytes, so the 8 bytes after it are data and stay, while a firmware length of 0
    // leaves the next print-mode packet to be dropped. The page header's 0x20 counts the whole
    // item: 5 bytes plus 27 make 32.
    return {
        {"firmware payload at offset 0 is copied whole", Cat({kFirmware, kPageLoad}),
         Cat({kFirmware, kPageLoad, kPrintMode})},
        {"firmware payload at offset 48 is copied the same way", Cat({sixPackets, kFirmware}),
         Cat({sixPackets, kFirmware})},
        {"swath data of compression type 2 is copied", Cat({kJobStart, swathType2, kLineFeed}),
         Cat({kJobStart, swathType2, kLineFeed})},
        {"print mode moves behind the page load, the rest follows unchanged",
         Cat({kJobStart, kPrintMode, kLineFeed, kPageLoad, kLineFeed, kPrintMode, Bytes{0x00, 0x1B}}),
         Cat({kJobStart, kLineFeed, kPageLoad, kPrintMode, kLineFeed, kPrintMode, Bytes{0x00, 0x1B}})},
        {"without a page load every print-mode packet is dropped",
         Cat({kPrintMode, kLineFeed, kPrintMode, otherService, kPrintMode}), Cat({kLineFeed, otherService})},
        {"an empty firmware payload copies nothing", Cat({Packet(0x70), kPrintMode, kLineFeed}),
         Cat({Packet(0x70), kLineFeed})},
        {"loose bytes pass as they come", Bytes{0x00, 0x41, 0xFF, 0x1B}, Bytes{0x00, 0x41, 0xFF, 0x1B}},
        {"a packet cut by the end is written as it stands", Cat({kLineFeed, Bytes{0x1B, 0x30, 0x0C, 0x13}}),
         Cat({kLineFeed, Bytes{0x1B, 0x30, 0x0C, 0x13}})},
        {"data cut by the end is written as it stands", Cat({Packet(0x46, 0x00, 0x01, 0x00), kPrintMode}),
         Cat({Packet(0x46, 0x00, 0x01, 0x00), kPrintMode})},
        {"a page header is one item", Cat({Bytes{0x1B, 0x2F, 0x81, 0x00, 0x20}, Decoy(27), kPrintMode}),
         Cat({Bytes{0x1B, 0x2F, 0x81, 0x00, 0x20}, Decoy(27)})},
        {"empty file", Bytes{}, Bytes{}},
    };
}

TEST(PrnReplay, Table) {
    for (const ReplayCase& c : Cases()) {
        EXPECT_EQ(ReplayPrn(c.input), c.expected) << c.name;
    }
}

// Any split of the input and any chunk size give the same bytes, in chunks no larger than asked.
TEST(PrnReplay, SplitAndChunkSizeDoNotMatter) {
    for (const ReplayCase& c : Cases()) {
        // Single bytes split every packet, 7 is one short of a packet so the cuts drift through
        // them, and 4096 exceeds the chunk size, so one Feed has to give several chunks.
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            Bytes out;
            std::size_t largest = 0;
            PrnReplay replay(
                [&](std::span<const std::uint8_t> chunk) {
                    largest = std::max(largest, chunk.size());
                    out.insert(out.end(), chunk.begin(), chunk.end());
                    return true;
                },
                1000);
            // For the empty case this loop never runs, and Finish alone must succeed without
            // output.
            for (std::size_t at = 0; at < c.input.size(); at += piece) {
                ASSERT_TRUE(
                    replay.Feed(std::span(c.input).subspan(at, std::min(piece, c.input.size() - at))));
            }
            ASSERT_TRUE(replay.Finish());
            EXPECT_EQ(out, c.expected) << c.name << ", pieces of " << piece;
            EXPECT_LE(largest, 1000u);
        }
    }
}

TEST(PrnReplay, ARefusedChunkStopsTheReplay) {
    int calls = 0;
    // The sink accepts the first chunk and refuses the second. The count must still be 2 after
    // Finish, so a refusal is final and the sink is not called again.
    PrnReplay replay([&](std::span<const std::uint8_t>) { return ++calls < 2; }, 100);
    EXPECT_FALSE(replay.Feed(Decoy(1000)));
    EXPECT_FALSE(replay.Finish());
    EXPECT_EQ(calls, 2);
}

// Streams that the real formatter writes replay to themselves, except that the print-mode
// packet moves behind the page load.
TEST(PrnReplay, FormatterStreamsReplayToThemselvesWithThePrintModeMoved) {
    test::TempRoot root;
    Rgb_Picture picture;
    picture.width = 120;
    picture.height = 90;
    // Red and green wrap at 256, so the 10,800 pixels vary both along a row and down the page.
    for (std::uint32_t i = 0; i < picture.width * picture.height; ++i)
        picture.rgb.insert(picture.rgb.end(), {std::uint8_t(i * 7), std::uint8_t(i / 40), std::uint8_t(200)});
    std::string error;
    ASSERT_TRUE(Write_Png((root / "in.png").string(), picture, &error)) << error;
    const std::string tables = (test::BuildDir() / "share/brisquel/clr1.ctb").string();
    for (const char* inks : {"cmyk", "black"}) {
        for (const char* quality : {"1", "3"}) {
            SCOPED_TRACE(std::string(inks) + " quality " + quality);
            const auto out = root / "out.prn";
            const auto result = process::Run({test::BuildDir() / "bin/qovas-print",
                                              {(root / "in.png").string(), out.string(), "--quality", quality,
                                               "--inks", inks, "--tables", tables},
                                              {}},
                                             [](std::string_view) {});
            ASSERT_TRUE(result.Succeeded()) << result.error;
            std::ifstream in(out, std::ios::binary);
            const Bytes stream{std::istreambuf_iterator<char>(in), {}};
            // Searching tokens instead of raw bytes keeps image data that happens to equal a
            // packet from being taken for one.
            const auto tokens = sim::printer::TokenizeStream(stream);
            ASSERT_TRUE(tokens.error.empty()) << tokens.error;
            std::size_t printMode = 0, pageLoad = 0, seen = 0;
            for (const auto& t : tokens.tokens) {
                if (t.bytes == kPrintMode && seen++ == 0) printMode = t.offset;
                // Zero means not found yet. That works because the page load must come after the
                // print mode; if none is found, the ASSERT_LT below fails.
                if (t.bytes == kPageLoad && pageLoad == 0) pageLoad = t.offset;
            }
            // The splice below removes a single packet, so it needs exactly one print-mode token.
            ASSERT_EQ(seen, 1u);
            ASSERT_LT(printMode, pageLoad);
            const auto at = [&](std::size_t offset) {
                return stream.begin() + static_cast<std::ptrdiff_t>(offset);
            };
            // With the print mode at 16 and the page load at 40, this joins bytes 0 to 15, bytes
            // 24 to 47, the print-mode packet, and the rest from 48. The length stays the same.
            Bytes expected(stream.begin(), at(printMode));
            expected.insert(expected.end(), at(printMode + 8), at(pageLoad + 8));
            expected.insert(expected.end(), kPrintMode.begin(), kPrintMode.end());
            expected.insert(expected.end(), at(pageLoad + 8), stream.end());
            EXPECT_TRUE(ReplayPrn(stream) == expected);
        }
    }
}

}  // namespace
}  // namespace brisquel::devicectl
