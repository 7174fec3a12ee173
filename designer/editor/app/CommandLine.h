#pragma once

#include <optional>
#include <span>
#include <string>

namespace brisquel::designer {

// The designer's command line: `glimmerpad [LABEL]` or `glimmerpad -PRINTER <printer> -PRINT
// <file>`, each value an argument of its own, options compared with case, "-PRINTER" only
// before "-PRINT".
struct CommandLine {
    std::string printer;  // after -PRINTER
    std::string print;    // after -PRINT
    std::string open;     // a label to open interactively
    bool printGiven = false;
    bool printerGiven = false;  // "-PRINTER" came first, with or without its value

    // Print mode runs when both a printer and a file to print were given.
    bool PrintMode() const { return printGiven && !printer.empty() && !print.empty(); }
    // A print command begun with -PRINTER and not completed (no printer's name, no -PRINT, or
    // no file after it): a wrong use, refused before any window is tried.
    bool HalfGivenPrint() const { return printerGiven && !PrintMode(); }
    // The exit code an interactive run ends with: -PRINT without a usable printer prints
    // nothing and says so through a failure code.
    int InteractiveExitCode() const { return printGiven ? 1 : 0; }
};

// `arguments` without the program name.
CommandLine ParseCommandLine(std::span<const std::string> arguments);

// The first argument in the form of an option ("-x", "--name") that is neither "-PRINTER" nor
// "-PRINT" nor the value of one of them, before a "--" (after which a label's name may look
// like an option); nothing when there is none.
std::optional<std::string> UnknownOption(std::span<const std::string> arguments);

}  // namespace brisquel::designer
