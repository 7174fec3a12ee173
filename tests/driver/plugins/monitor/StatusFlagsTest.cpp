/*
 * Feeds ParseStatusFlags a table of raw reply buffers and compares the flag word it returns with
 * the exact word expected. Most buffers start as packets from the simulated printer and pass
 * through small helpers that cut them, change their declared length or join two of them. Because
 * the whole word is compared, an extra flag fails a case just as a missing one does.
 */
#include "driver/plugins/monitor/StatusFlags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/printer/status/StatusReports.h"

namespace brisquel::monitor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::StatusReport;

Bytes Report(StatusReport report, std::uint8_t byte18 = 0) {
    return sim::StatusReportPacket(report, byte18);
}

// A size above the buffer's own would pad it with zeros instead of cutting it.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Changes the declared length only; the buffer keeps its real size, so the two can disagree. The
// buffer needs at least three bytes.
Bytes WithLengthByte(Bytes bytes, std::uint8_t length) {
    bytes[2] = length;
    return bytes;
}

// An item reply whose data holds a whole stop report: the start byte inside counts.
Bytes StopInsideData() {
    // Byte 2 declares 15 bytes after the first three, 18 in all. Ten stand here, which leaves
    // eight for the stop report.
    Bytes p = {0xA5, 0x00, 0x0F, 0x00, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x00};
    const Bytes stop = sim::StopReportPacket();
    p.insert(p.end(), stop.begin(), stop.end());
    return p;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    Bytes buffer;
    // Matters to the ready reports: with the dialog open, byte 18 at 0 gives no flag and at 3
    // gives BIDI_READY; with it closed, both give BIDI_READY.
    bool cancelDialogOpen;
    std::uint32_t flags;
};

class StatusFlagsTable : public ::testing::TestWithParam<Case> {};

TEST_P(StatusFlagsTable, Flags) {
    const Case& c = GetParam();
    EXPECT_EQ(ParseStatusFlags(c.buffer, c.cancelDialogOpen), c.flags);
}

// The two 23-byte paper-out cases test different limits: one keeps all its bytes but declares 20 +
// 3, the other keeps its declared length but lacks the bytes.
INSTANTIATE_TEST_SUITE_P(
    Packets, StatusFlagsTable,
    ::testing::Values(Case{"Ready", Report(StatusReport::Ready), false, BIDI_READY},
                      Case{"PaperOut", Report(StatusReport::PaperOut), false, BIDI_PAPER_OUT},
                      Case{"PaperJam", Report(StatusReport::PaperJam), false, BIDI_PAPER_JAM},
                      Case{"CancelJob", Report(StatusReport::Cancel), false, BIDI_CANCEL_JOB},
                      Case{"Failure", Report(StatusReport::Failure), false, BIDI_FAILURE},
                      Case{"CoverOpenIsNoFlag", Report(StatusReport::CoverOpen), false, 0},
                      // Bytes 22-23 of this report are 00 00, so it reads as ready as well.
                      Case{"Abort", Report(StatusReport::Abort), false, BIDI_ABORT | BIDI_READY},
                      Case{"JobDone", sim::JobDoneReply(), false, BIDI_JOB_DONE},
                      Case{"JobActive", sim::JobActiveReply(), false, BIDI_JOB_ACTIVE},
                      Case{"Stopped", sim::StopReportPacket(), false, BIDI_STOPPED},
                      Case{"PaperOutDeclared23Bytes", WithLengthByte(Report(StatusReport::PaperOut), 20),
                           false, 0},
                      Case{"PaperOutCutTo23Bytes", Cut(Report(StatusReport::PaperOut), 23), false, 0},
                      Case{"StartByteInsideData", StopInsideData(), false, BIDI_STOPPED},
                      Case{"TwoPacketsOred", Concat(sim::StopReportPacket(), Report(StatusReport::PaperJam)),
                           false, BIDI_STOPPED | BIDI_PAPER_JAM},
                      Case{"ReadyCancelOpenNotCancelling", Report(StatusReport::Ready, 0), true, 0},
                      Case{"ReadyCancelOpenCancelling", Report(StatusReport::Ready, 3), true, BIDI_READY},
                      Case{"ReadyCancelClosedCancelling", Report(StatusReport::Ready, 3), false, BIDI_READY},
                      Case{"StopCutBeforeByte7", Cut(sim::StopReportPacket(), 7), false, 0},
                      Case{"JobDoneCutBeforeFFs", Cut(sim::JobDoneReply(), 13), false, 0},
                      Case{"StartByteLast", Bytes{0x00, 0x11, 0xA5}, false, 0},
                      Case{"LengthCutOff", Bytes{0x00, 0xA5, 0x00}, false, 0},
                      Case{"Empty", Bytes{}, false, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace brisquel::monitor
