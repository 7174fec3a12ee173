/*
 * Builds the byte packets the virtual printer sends, each in a new vector and with no state
 * between calls. Byte 2 holds the packet's length less three, so it must follow any change of
 * size: 26 bytes give 0x17.
 */
#include "sim/printer/status/StatusReports.h"

#include <algorithm>
#include <iterator>

namespace brisquel::sim {

std::vector<std::uint8_t> StatusReportPacket(StatusReport report, std::uint8_t byte18) {
    std::vector<std::uint8_t> p(24, 0);
    p[0] = 0xA5;
    p[2] = 24 - 3;
    p[4] = 0xF0;
    p[5] = 0x73;
    p[6] = 0x01;
    p[18] = byte18;
    // The vector starts as zeros, so a case sets just the bytes that differ and Ready needs none.
    switch (report) {
        case StatusReport::Ready:
            break;
        case StatusReport::PaperOut:
            p[22] = 0x80, p[23] = 0x01;
            break;
        case StatusReport::PaperJam:
            p[22] = 0x80, p[23] = 0x02;
            break;
        case StatusReport::CoverOpen:
            p[22] = 0x80, p[23] = 0x03;
            break;
        case StatusReport::Cancel:
            p[22] = 0x80, p[23] = 0x05;
            break;
        case StatusReport::Failure:
            p[22] = 0x20;
            break;
        case StatusReport::Abort:
            p[8] = 0x08, p[9] = 0x01;
            break;
    }
    return p;
}

std::vector<std::uint8_t> StopReportPacket() {
    return {0xA5, 0x00, 0x05, 0x00, 0xFF, 0x01, 0x00, 0x00};
}

std::vector<std::uint8_t> JobDoneReply() {
    static constexpr std::uint8_t kHead[] = {0xA5, 0x00, 0x17, 0x00, 0x05, 0x02,
                                             0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
    // The 0xFF fill supplies the last 14 bytes; kHead overwrites the first 12 and must stay
    // shorter than the vector.
    std::vector<std::uint8_t> p(26, 0xFF);
    std::copy(std::begin(kHead), std::end(kHead), p.begin());
    return p;
}

std::vector<std::uint8_t> JobActiveReply() {
    return {0xA5, 0x00, 0x06, 0x00, 0x05, 0x02, 0x00, 0x00, 0x01};
}

}  // namespace brisquel::sim
