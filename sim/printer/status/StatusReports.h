#pragma once

#include <cstdint>
#include <vector>

// Packets the virtual printer sends on its own: status reports (F0 73 01, 24 bytes), the stop
// report (FF 01 00) and the two job status replies.
namespace brisquel::sim {

enum class StatusReport {
    Ready,      // bytes 22-23 = 00 00
    PaperOut,   // 80 01
    PaperJam,   // 80 02
    CoverOpen,  // 80 03 (the printer state item reads 4 as well)
    Cancel,     // 80 05: the printer cancelled the job
    Failure,    // byte 22 = 20
    Abort,      // bytes 8-9 = 08 01
};

// A 24-byte F0 73 01 report; `byte18` is 3 while the printer is cancelling a job.
std::vector<std::uint8_t> StatusReportPacket(StatusReport report, std::uint8_t byte18 = 0);
// A5 00 05 00 FF 01 00 00.
std::vector<std::uint8_t> StopReportPacket();
// The 26-byte job-done reply and the 9-byte job-still-active reply.
std::vector<std::uint8_t> JobDoneReply();
std::vector<std::uint8_t> JobActiveReply();

}  // namespace brisquel::sim
