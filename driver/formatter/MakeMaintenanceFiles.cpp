// Build-time helper: writes placeholder maintenance command files (the cleaning, alignment and
// media calibration prints) into the given folder. Each is a short, well-formed command
// stream: job start, service packets tagged with the file's action and class, end of output
// and job end, so that the decoder and the virtual printer read it like a real one.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/formatter/Packets.h"

namespace {

struct File {
    const char* name;
    std::uint8_t action;  // 1 cleaning, 2 alignment, 3 media calibration
    std::uint8_t cartridgeClass;
};

constexpr File kFiles[] = {
    {"qovacln1.out", 1, 0}, {"qovacln3.out", 1, 1}, {"qovacln4.out", 1, 2},
    {"qovacln6.out", 1, 3}, {"qovaalg1.out", 2, 0}, {"qovaalg3.out", 2, 1},
    {"qovaalg4.out", 2, 2}, {"qovaalg6.out", 2, 3}, {"qovamcal.out", 3, 0},
};

}  // namespace

int main(int argc, char** argv) {
    using namespace brisquel::formatter;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    for (const File& file : kFiles) {
        const std::vector<Packet> packets = {
            JobStartPacket(),
            MakePacket(Command::Service, file.action, file.cartridgeClass, 0, 0, 0),
            MakePacket(Command::Service, file.action, file.cartridgeClass, 1, 0, 0),
            EndOfOutputPacket(),
            JobEndPacket(),
        };
        std::ofstream out(std::string(argv[1]) + "/" + file.name, std::ios::binary | std::ios::trunc);
        for (const Packet& packet : packets) {
            out.write(reinterpret_cast<const char*>(packet.data()),
                      static_cast<std::streamsize>(packet.size()));
        }
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", file.name);
            return 1;
        }
    }
    return 0;
}
