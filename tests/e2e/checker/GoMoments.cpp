#include "tests/e2e/checker/GoMoments.h"

#include <time.h>

#include <charconv>
#include <string>

namespace brisquel::test::checker {

namespace {

// The text the job manager traces as its GO (or Stop) button is pressed.
constexpr std::string_view kPressLine = "CSpindlecastDlg::OnOK";

}  // namespace

std::int64_t BootMicros() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::vector<std::int64_t> ButtonPresses(std::string_view trace, std::size_t presses, std::int64_t now) {
    // "<ms>:<thread>:<text>", lines ending "\r\n"; the ms are the boot clock's, cut to 32 bits.
    std::vector<std::int64_t> lines;
    const std::int64_t nowMs = now / 1000;
    while (!trace.empty()) {
        const std::size_t end = trace.find('\n');
        std::string_view line = trace.substr(0, end);
        trace = end == std::string_view::npos ? std::string_view() : trace.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos || line.substr(second + 1) != kPressLine) continue;
        std::uint32_t ms = 0;
        if (std::from_chars(line.data(), line.data() + first, ms).ec != std::errc()) continue;
        const std::int64_t behind = (nowMs - ms) & 0xFFFFFFFFLL;
        lines.push_back((nowMs - behind) * 1000);
    }
    if (presses == 0 || lines.empty() || lines.size() % presses != 0) return {};
    const std::size_t each = lines.size() / presses;
    std::vector<std::int64_t> moments;
    // Every line of a press comes before GO looks at the sources: the last is the nearest.
    for (std::size_t press = 0; press < presses; ++press) moments.push_back(lines[press * each + each - 1]);
    return moments;
}

}  // namespace brisquel::test::checker
