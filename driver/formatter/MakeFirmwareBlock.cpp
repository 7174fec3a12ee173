// Build-time helper: writes the framed placeholder firmware block to the given file.
#include <cstdio>
#include <fstream>

#include "driver/formatter/FirmwareBlock.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const auto block = brisquel::formatter::MakePlaceholderFirmwareBlock();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    return out ? 0 : 1;
}
