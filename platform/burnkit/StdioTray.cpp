/*
 * Maps the tray file to three answers, no tray, closed or open, and writes the state back through
 * the shared state file writer.
 */
#include "platform/burnkit/StdioTray.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/burnkit/StdioStateFile.h"

namespace brisquel::burnkit {

std::optional<bool> ReadStdioTray(const std::filesystem::path& mediumFolder) {
    std::ifstream in(mediumFolder / kStdioTrayFile, std::ios::binary);
    // A file that cannot be opened means a drive without a tray, unlike an empty file, which reads
    // as a closed one.
    if (!in) return std::nullopt;
    char text[16] = {};
    in.read(text, sizeof text - 1);
    std::string state(text, static_cast<std::size_t>(in.gcount()));
    while (!state.empty() && (state.back() == '\n' || state.back() == ' ')) state.pop_back();
    return state == "open";
}

bool WriteStdioTray(const std::filesystem::path& mediumFolder, bool open, std::string* error) {
    return WriteStdioStateFile(mediumFolder, kStdioTrayFile, open ? "open\n" : "closed\n",
                               "Cannot write the tray of " + mediumFolder.string(), error);
}

}  // namespace brisquel::burnkit
