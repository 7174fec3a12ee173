// Feeds arbitrary bytes to the reading of the DVD-video image maker's output, line by line as
// the process reader hands them on: whatever the lines hold, the text kept stays bounded and
// a line that says a file was left out is never lost.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/burnkit/ImageMakerOutput.h"

using namespace brisquel::burnkit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ImageMakerOutput output;
    bool leftOut = false;
    for (std::size_t start = 0; start <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        const std::string_view line = bytes.substr(start, end - start);
        leftOut = leftOut || SaysAFileWasLeftOut(line.substr(0, 1024));
        output.Add(line);
        start = end + 1;
    }
    if (output.LeftAFileOut() != leftOut) std::abort();
    if (output.Text().size() > 4096 + 1024 + 64) std::abort();
    return 0;
}
