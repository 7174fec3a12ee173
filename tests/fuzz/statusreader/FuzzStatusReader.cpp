// Bytes from the printer's port, cut into reads of 1 to 16 bytes: the reader must deliver only
// whole packets within their bounds whatever the lengths and fragment flags say, and the flag
// parser must stay inside every buffer it is given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ManualClock.h"
#include "driver/plugins/monitor/BidiSession.h"
#include "driver/plugins/monitor/StatusFlags.h"
#include "tests/driver/plugins/monitor/FakePorts.h"

using namespace brisquel::monitor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the pattern of read sizes; the rest is what the port delivers.
    const std::uint8_t pattern = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::array<std::size_t, 4> sizes = {static_cast<std::size_t>(pattern % 16 + 1),
                                              static_cast<std::size_t>((pattern >> 4) + 1), 16, 3};

    testing::ScriptedPort port(std::chrono::milliseconds(0));
    brisquel::ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    port.AddChunked(bytes, sizes);
    session.Reader().SetActive(true);

    (void)ParseStatusFlags(bytes, false);
    (void)ParseStatusFlags(bytes, true);
    for (std::size_t reads = 0; reads <= size + 1; ++reads) {
        auto packet = session.Reader().ReadPacket();
        if (!packet) {
            if (port.Exhausted()) break;
            continue;
        }
        if (packet->size() < 5 || packet->size() > 2048 || (*packet)[0] != 0xA5) __builtin_trap();
        (void)ParseStatusFlags(*packet, false);
        (void)ParseStatusFlags(*packet, true);
        session.PushPacket(*packet);
    }
    std::array<std::uint8_t, PacketQueues::kStatusBytes> status{};
    while (session.PopStatus(status) > 0) {
    }
    std::array<std::uint8_t, PacketQueues::kDataBytes> reply{};
    while (session.PopData(reply) > 0) {
    }
    return 0;
}
