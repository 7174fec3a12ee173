// Child output is outside input: whatever the bytes and however they are split into reads,
// the splitter must give the same lines, none holding a line end or passing the bound.
#include "platform/process/LineSplitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using brisquel::process::LineSplitter;

std::vector<std::string> Lines(std::string_view bytes, std::size_t maxLine, std::uint8_t seed) {
    LineSplitter splitter(maxLine);
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    std::size_t at = 0;
    std::size_t step = seed == 0 ? bytes.size() : seed;
    while (at < bytes.size()) {
        const std::size_t n = std::min(step, bytes.size() - at);
        splitter.Feed(bytes.substr(at, n), collect);
        at += n;
        step = step % 7 + 1;  // reads of changing sizes
    }
    splitter.Finish(collect);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t maxLine = data[0] % 64 + 1;
    const std::uint8_t seed = data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    const auto whole = Lines(bytes, maxLine, 0);
    if (Lines(bytes, maxLine, seed) != whole) std::abort();
    std::size_t total = 0;
    for (const auto& line : whole) {
        if (line.size() > maxLine || line.find_first_of("\r\n") != std::string::npos) std::abort();
        total += line.size();
    }
    if (total > bytes.size()) std::abort();
    return 0;
}
