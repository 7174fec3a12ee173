#include "platform/burnkit/StdioTray.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace brisquel::burnkit {

std::optional<bool> ReadStdioTray(const std::filesystem::path& mediumFolder) {
    std::ifstream in(mediumFolder / kStdioTrayFile, std::ios::binary);
    if (!in) return std::nullopt;
    char text[16] = {};
    in.read(text, sizeof text - 1);
    std::string state(text, static_cast<std::size_t>(in.gcount()));
    while (!state.empty() && (state.back() == '\n' || state.back() == ' ')) state.pop_back();
    return state == "open";
}

bool WriteStdioTray(const std::filesystem::path& mediumFolder, bool open, std::string* error) {
    const std::filesystem::path target = mediumFolder / kStdioTrayFile;
    const std::filesystem::path temporary = mediumFolder / (std::string(kStdioTrayFile) + ".new");
    const std::string text = open ? "open\n" : "closed\n";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ok = ::close(fd) == 0 && ok;
    }
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        if (error) *error = "Cannot write the tray of " + mediumFolder.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace brisquel::burnkit
