// Writes one dword value into a key of the machine hive, as a program of the suite does:
//   install_write_key <key path> <value name> <number>
// For the tests that write keys under another process's privileges (setpriv). Exits 0 when
// written; otherwise says why on standard error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/settings/Key.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <key path> <value name> <number>\n", argv[0]);
        return 2;
    }
    std::string error;
    brisquel::settings::Key key(brisquel::settings::Hive::Machine, argv[1]);
    if (!key.SetDword(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0)), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
