/*
 * Reads the argument list by position into a CommandLine and, apart from that, looks for the first
 * option-like argument that is not known. Parsing refuses nothing itself: incomplete use shows
 * only in the flags it leaves for the caller.
 */
#include "designer/editor/app/CommandLine.h"

#include "common/ToolUsage.h"

namespace brisquel::designer {

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
    CommandLine line;
    std::size_t i = 0;
    // Set even when no value follows: a lone "-PRINTER" fails the size test below and ends up in
    // `open`, so only this flag lets HalfGivenPrint() catch it.
    line.printerGiven = !arguments.empty() && arguments[0] == "-PRINTER";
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

std::optional<std::string> UnknownOption(std::span<const std::string> arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") break;
        if (argument == "-PRINTER" || argument == "-PRINT") {
            ++i;  // its value
            continue;
        }
        if (IsOption(argument)) return argument;
    }
    return std::nullopt;
}

}  // namespace brisquel::designer
