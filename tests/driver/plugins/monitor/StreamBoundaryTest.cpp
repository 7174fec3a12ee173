// A job's command stream cut short at any byte: what the boundary gives completes the item it
// stopped in, so that the printer then reads the job end as a command and no byte outside a
// packet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/plugins/monitor/PortRules.h"
#include "driver/plugins/monitor/StreamBoundary.h"
#include "sim/printer/socket/HostStreamSplitter.h"

namespace brisquel::monitor {
namespace {

using Bytes = std::vector<std::uint8_t>;

void AddPacket(Bytes& out, std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
    const Bytes packet{0x1B, command, p1,   p2,
                       p3,   0x00,    0x00, static_cast<std::uint8_t>(command + p1 + p2 + p3)};
    out.insert(out.end(), packet.begin(), packet.end());
}

// A page header, a swath packet with 300 data bytes (start bytes of packets among them), a
// plain packet and the job end.
Bytes Stream() {
    Bytes out{0x1B, 0x2F, 0x81, 0x00, 0x20};
    out.resize(32, 0x07);
    AddPacket(out, 0x46, 0x00, 0x01, 0x2C);
    for (int i = 0; i < 300; ++i)
        out.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0x1B : i % 5 == 0 ? 0xA5 : i));
    AddPacket(out, 0x0C, 0x01, 0x02, 0x03);
    out.insert(out.end(), kJobEndCommand.begin(), kJobEndCommand.end());
    return out;
}

TEST(StreamBoundary, AStreamCutAnywhereIsCompletedToItsNextBoundaryAndNoFurther) {
    const Bytes whole = Stream();
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        StreamBoundary boundary;
        // In uneven pieces, as a backend hands them on.
        for (std::size_t at = 0; at < cut;) {
            const std::size_t n = std::min<std::size_t>(cut - at, 1 + at % 7);
            boundary.Feed(std::span(whole).subspan(at, n));
            at += n;
        }
        const Bytes completion = boundary.Completion();
        std::vector<std::string> errors;
        int jobEnds = 0;
        sim::HostStreamSplitter printer(
            {.jobEnd = [&] { ++jobEnds; },
             .protocolError = [&](const std::string& e) { errors.push_back(e); }});
        printer.Feed(std::span(whole).first(cut));
        printer.Feed(completion);
        // A stream ended on a boundary takes the next job end as a command.
        printer.Feed(kJobEndCommand);
        EXPECT_EQ(errors, std::vector<std::string>{});
        // A cut inside the job end past its command bytes is completed to a job end.
        EXPECT_EQ(jobEnds, cut > 350 ? 2 : 1);
        // Inside the swath's data only its rest is sent; at a boundary nothing.
        const bool inData = cut >= 40 && cut < 340;
        if (inData) {
            EXPECT_EQ(completion, Bytes(340 - cut, 0));
        }
        if (cut == 0 || cut == 32 || cut == 340 || cut == 348 || cut == whole.size()) {
            EXPECT_EQ(completion, Bytes{});
        }
        // The boundary is found again after the completion.
        boundary.Feed(completion);
        EXPECT_EQ(boundary.Completion(), Bytes{});
    }
}

// What fits a room of any size, from any point of the stream: every item begun ends within the
// room (the completion after it is no longer than the room left), no head goes unless it is
// whole, and it stops only where the next item would not fit. The item the stream is inside
// already (a head cut short, announced data) goes on whatever the room.
TEST(StreamBoundary, WhatFitsARoomEndsEveryItemItBeginsWithinIt) {
    const Bytes whole = Stream();
    for (const std::size_t from : {0, 3, 32, 40, 200, 340}) {
        StreamBoundary boundary;
        boundary.Feed(std::span(whole).first(from));
        const bool inside = !boundary.Completion().empty();
        const auto rest = std::span(whole).subspan(from);
        for (std::uint64_t room = 0; room <= rest.size(); ++room) {
            SCOPED_TRACE("from " + std::to_string(from) + ", room " + std::to_string(room));
            const StreamBoundary::Fit fit = boundary.Fitting(rest, room);
            ASSERT_LE(fit.bytes, rest.size());
            StreamBoundary after = boundary;
            after.Feed(rest.first(fit.bytes));
            const std::size_t completion = after.Completion().size();
            if (!inside) {
                EXPECT_LE(fit.bytes + completion, room);
            }
            // Short of the end it stops between items, the next one too long for the room.
            if (fit.bytes < rest.size() && (!inside || fit.bytes > 0)) {
                EXPECT_EQ(completion, 0u);
                EXPECT_TRUE(fit.tooLong);
            }
        }
    }
    // A head not all there waits for the rest.
    const StreamBoundary::Fit cut = StreamBoundary().Fitting(std::span(whole).first(36), whole.size());
    EXPECT_EQ(cut.bytes, 32u);
    EXPECT_FALSE(cut.tooLong);
}

}  // namespace
}  // namespace brisquel::monitor
