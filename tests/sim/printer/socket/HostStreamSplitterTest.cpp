// The host's bytes split into status packets and the command stream, however they arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/printer/socket/HostStreamSplitter.h"

namespace brisquel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the splitter handed to its callbacks, gathered over a whole input.
struct Split {
    std::vector<Bytes> status;
    Bytes command;
    int jobEnds = 0;
    std::vector<std::string> errors;
};

// Feeds one splitter consecutive slices of `piece` bytes, the last one shorter if need be, so its
// state must carry over from call to call. `piece` must not be 0, or the loop would never advance.
Split SplitInPieces(const Bytes& input, std::size_t piece) {
    Split split;
    HostStreamSplitter splitter({
        .statusPacket =
            [&](std::span<const std::uint8_t> p) { split.status.emplace_back(p.begin(), p.end()); },
        .command =
            [&](std::span<const std::uint8_t> b) {
                // Appending makes the comparison independent of how many calls the command bytes
                // are spread over.
                split.command.insert(split.command.end(), b.begin(), b.end());
            },
        .jobEnd = [&] { ++split.jobEnds; },
        .protocolError = [&](const std::string& e) { split.errors.push_back(e); },
    });
    for (std::size_t at = 0; at < input.size(); at += piece)
        splitter.Feed(std::span(input).subspan(at, std::min(piece, input.size() - at)));
    return split;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kWake{0xA5, 0x00, 0x05, 0x50, 0xE0, 0x83, 0x00, 0x01};
// A packet that announces 4 bytes of data (command 0x65: length in p2), data full of A5.
const Bytes kWithData{0x1B, 0x65, 0x00, 0x04, 0x00, 0x00, 0x00, 0x69};
// Looks like the start of a status packet. A splitter that searched for A5 without counting
// announced data would take these four bytes, and some after them, out of the command stream.
const Bytes kData{0xA5, 0x00, 0x05, 0xA5};
const Bytes kPlain{0x1B, 0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x31};
// The last byte is the sum of the six before it and the command byte, without the leading 1B: 2A +
// 82 = AC.
const Bytes kJobEnd{0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC};

TEST(HostStreamSplitterTest, StatusPacketsLeaveTheCommandStreamWhole) {
    const Bytes pageHeader = [] {
        Bytes h{0x1B, 0x2F, 0x81, 0x00, 0x20};
        h.resize(32, 0xA5);  // a page header's body may hold A5 as well
        return h;
    }();
    const Bytes input = Concat({kWake, kPlain, kWithData, kData, kWake, pageHeader, kJobEnd, kWake});
    // Single bytes put a cut at each position; 3 and 7 don't divide the 8-byte packets, so the
    // cuts wander through them; the last size feeds all in one call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, input.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const Split split = SplitInPieces(input, piece);
        EXPECT_EQ(split.status, (std::vector<Bytes>{kWake, kWake, kWake}));
        EXPECT_EQ(split.command, Concat({kPlain, kWithData, kData, pageHeader, kJobEnd}));
        // The job's end is counted and also stays in the command stream, as the line above
        // expects.
        EXPECT_EQ(split.jobEnds, 1);
        EXPECT_TRUE(split.errors.empty());
    }
}

TEST(HostStreamSplitterTest, StrayBytesAndOversizedPacketsAreReported) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes command;
        std::size_t status;
        const char* error;
    };
    // The refused status packet announces 0x7FFF bytes, 32767 + 3 = 32770 with its start. Just its
    // first three bytes are in the input, so the splitter must drop those and read the next byte
    // as a new packet. Offsets count from the start of the input: 0x42 follows the 8 bytes of
    // kPlain.
    const Case cases[] = {
        {"a run of stray bytes, reported once", Concat({{0x00, 0x11, 0x22}, kPlain}), kPlain, 0,
         "byte 0x00 outside any packet at offset 0"},
        {"a status packet longer than the printer takes", Concat({{0xA5, 0x7F, 0xFF}, kPlain}), kPlain, 0,
         "status packet of 32770 bytes refused"},
        {"a packet with a wrong check byte, still passed on",
         {0x1B, 0x30, 0x01, 0, 0, 0, 0, 0x00},
         {0x1B, 0x30, 0x01, 0, 0, 0, 0, 0x00},
         0,
         "packet 1B 30 with a wrong check byte at offset 0"},
        {"stray bytes between packets", Concat({kPlain, {0x42}, kWake}), kPlain, 1,
         "byte 0x42 outside any packet at offset 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Byte by byte, the run of three stray bytes spans three Feed calls and must still give
        // one error.
        const Split split = SplitInPieces(c.input, 1);
        EXPECT_EQ(split.command, c.command);
        EXPECT_EQ(split.status.size(), c.status);
        ASSERT_EQ(split.errors.size(), 1u);
        EXPECT_EQ(split.errors[0], c.error);
    }
}

}  // namespace
}  // namespace brisquel::sim
