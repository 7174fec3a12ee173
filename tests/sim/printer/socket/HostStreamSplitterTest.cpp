// The host's bytes split into status packets and the command stream, whatever the pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/printer/socket/HostStreamSplitter.h"

namespace brisquel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A swath packet announcing `size` bytes of data, whose data is full of start bytes.
Bytes Swath(std::size_t size) {
    Bytes b = {0x1B, 0x46, static_cast<std::uint8_t>((size >> 16) & 0x3F), static_cast<std::uint8_t>(size >> 8),
               static_cast<std::uint8_t>(size), 0x00, 0x00, 0x00};
    for (std::size_t i = 0; i < size; ++i) b.push_back(i % 3 == 0 ? 0xA5 : static_cast<std::uint8_t>(i));
    return b;
}

struct Expected {
    Bytes stream;
    Bytes commands;
    std::vector<Bytes> status;
};

Expected Stream() {
    Expected e;
    const Bytes wake = {0xA5, 0x00, 0x05, 0x50, 0xE0, 0x83, 0x00, 0x01};
    const Bytes jobEnd = {0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC};
    const Bytes loose = {0x00, 0x00, 0x7F};
    Bytes header = {0x1B, 0x2F, 0x81, 0x00, 0x20};
    header.resize(32, 0xA5);
    for (const Bytes& part : {loose, header, Swath(70000), jobEnd}) Append(e.commands, part);
    Append(e.stream, wake);
    Append(e.stream, loose);
    Append(e.stream, header);
    Append(e.stream, Swath(70000));
    Append(e.stream, wake);
    Append(e.stream, jobEnd);
    e.status = {wake, wake};
    return e;
}

TEST(HostStreamSplitterTest, EveryByteGoesToOneSideInOrderWhateverThePieces) {
    const Expected e = Stream();
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{4096}, e.stream.size()}) {
        Bytes commands;
        std::vector<Bytes> status;
        HostStreamSplitter splitter([&](auto p) { status.emplace_back(p.begin(), p.end()); },
                                    [&](auto b) { commands.insert(commands.end(), b.begin(), b.end()); });
        for (std::size_t at = 0; at < e.stream.size(); at += piece) {
            splitter.Feed(std::span<const std::uint8_t>(e.stream).subspan(at, std::min(piece, e.stream.size() - at)));
        }
        EXPECT_EQ(splitter.Held(), 0u) << piece;
        EXPECT_EQ(status, e.status) << piece;
        EXPECT_EQ(commands, e.commands) << piece;
    }
}

TEST(HostStreamSplitterTest, AnItemCutShortByTheHostIsKeptAsCommandBytes) {
    Bytes commands;
    int packets = 0;
    HostStreamSplitter splitter([&](auto) { ++packets; },
                                [&](auto b) { commands.insert(commands.end(), b.begin(), b.end()); });
    const Bytes cut = {0xA5, 0x00, 0x09, 0x50, 0x05};
    splitter.Feed(cut);
    EXPECT_EQ(splitter.Held(), cut.size());
    splitter.Finish();
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(commands, cut);
}

}  // namespace
}  // namespace brisquel::sim
