#include "platform/burnkit/StdioStall.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <thread>

namespace brisquel::burnkit {

namespace {

constexpr auto kLookAgain = std::chrono::milliseconds(50);

}  // namespace

std::optional<StallClock::time_point> ReadStdioStall(const std::filesystem::path& mediumFolder) {
    std::ifstream in(mediumFolder / kStdioStallFile, std::ios::binary);
    if (!in) return std::nullopt;
    char text[32] = {};
    in.read(text, sizeof text - 1);
    const char* end = text + in.gcount();
    long long ms = 0;
    if (std::from_chars(text, end, ms).ec != std::errc()) return std::nullopt;
    const StallClock::time_point until{std::chrono::milliseconds(ms)};
    if (StallClock::now() >= until) return std::nullopt;
    return until;
}

bool WriteStdioStall(const std::filesystem::path& mediumFolder, StallClock::time_point until,
                     std::string* error) {
    const std::filesystem::path target = mediumFolder / kStdioStallFile;
    const std::filesystem::path temporary = mediumFolder / (std::string(kStdioStallFile) + ".new");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until.time_since_epoch()).count();
    const std::string text = std::to_string(ms) + "\n";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ok = ::close(fd) == 0 && ok;
    }
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        if (error) *error = "Cannot stall " + mediumFolder.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

void ClearStdioStall(const std::filesystem::path& mediumFolder) {
    std::error_code ignored;
    std::filesystem::remove(mediumFolder / kStdioStallFile, ignored);
}

bool WaitOutStdioStall(const std::filesystem::path& mediumFolder, const std::function<bool()>& cancelled) {
    bool waited = false;
    while (ReadStdioStall(mediumFolder) && !(cancelled && cancelled())) {
        waited = true;
        std::this_thread::sleep_for(kLookAgain);
    }
    return waited;
}

}  // namespace brisquel::burnkit
