// Printer command streams read from files: tokenise, describe and replay them on the
// printer model in each print mode, or in the one worked out from the stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/printer/decoder/PrintSimulator.h"
#include "sim/printer/decoder/StreamTokenizer.h"
#include "sim/printer/decoder/TokenText.h"

using namespace brisquel::sim::printer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the print mode (or none) and the printer model.
    static const unsigned kModes[] = {0, 1, 2, 4, 9, 10};
    PrintParams params;
    if (data[0] % 7 < 6) params.modeCode = kModes[data[0] % 7];
    params.model = (data[0] / 7) % 3;
    params.maxBytes = size_t{64} << 20;
    std::span<const uint8_t> stream(data + 1, size - 1);
    const TokenizeResult tokens = TokenizeStream(stream);
    size_t length = 0;
    for (const StreamToken& t : tokens.tokens) length += DescribeToken(t).size();
    PrintSimulator printer(params);
    std::string error;
    printer.Run(stream, &error);
    return length == 0 ? 0 : 0;
}
