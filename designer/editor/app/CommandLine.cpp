#include "designer/editor/app/CommandLine.h"

namespace brisquel::designer {

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
    CommandLine line;
    std::size_t i = 0;
    if (i + 1 < arguments.size() && arguments[i] == "-PRINTER") {
        line.printer = arguments[i + 1];
        i += 2;
    }
    if (i < arguments.size() && arguments[i] == "-PRINT") {
        line.printGiven = true;
        if (i + 1 < arguments.size()) line.print = arguments[i + 1];
        i += 2;
        // Without a printer the file is offered to the interactive start instead.
        if (line.printer.empty()) line.open = line.print;
        return line;
    }
    if (i < arguments.size()) line.open = arguments[i];
    return line;
}

}  // namespace brisquel::designer
