/*
 * Keeps a stall as a deadline in a small file: one function writes it, another reads it back and
 * drops it once past, and the waiting loop polls that reader until it reports nothing.
 */
#include "platform/burnkit/StdioStall.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/burnkit/StdioStateFile.h"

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
    // Parsing stops at the newline after the number; empty text, or text that does not start with
    // a number, counts as no stall.
    if (std::from_chars(text, end, ms).ec != std::errc()) return std::nullopt;
    const StallClock::time_point until{std::chrono::milliseconds(ms)};
    if (StallClock::now() >= until) return std::nullopt;
    return until;
}

bool WriteStdioStall(const std::filesystem::path& mediumFolder, StallClock::time_point until,
                     std::string* error) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until.time_since_epoch()).count();
    return WriteStdioStateFile(mediumFolder, kStdioStallFile, std::to_string(ms) + "\n",
                               "Cannot stall " + mediumFolder.string(), error);
}

void ClearStdioStall(const std::filesystem::path& mediumFolder) {
    std::error_code ignored;
    std::filesystem::remove(mediumFolder / kStdioStallFile, ignored);
}

bool WaitOutStdioStall(const std::filesystem::path& mediumFolder, const std::function<bool()>& cancelled) {
    bool waited = false;
    // The file is read anew on each pass, so a removed or prolonged stall takes effect within
    // about 50 ms. An empty `cancelled` is not called, and one that is true at the first look
    // makes the result false.
    while (ReadStdioStall(mediumFolder) && !(cancelled && cancelled())) {
        waited = true;
        std::this_thread::sleep_for(kLookAgain);
    }
    return waited;
}

}  // namespace brisquel::burnkit
