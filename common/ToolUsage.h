#pragma once

#include <string_view>

namespace brisquel {

// How a command-line tool answers about its own use: its usage text on standard output when
// asked (--help or -h), on standard error with a word on what was wrong when used wrongly.
class ToolUsage {
public:
    // `name`: the tool's name; `text`: its usage, "usage: NAME ..." and any lines explaining it,
    // ending in a newline; `wrongUseStatus`: the exit status of a wrong use.
    constexpr ToolUsage(std::string_view name, std::string_view text, int wrongUseStatus = 2)
        : name_(name), text_(text), wrongUseStatus_(wrongUseStatus) {}

    // True, with the usage on standard output, when the arguments (before a "--") ask for it;
    // the tool then exits with status 0.
    bool Asked(int argc, char* const* argv) const;
    // True, with "NAME VERSION" (the suite's version as the build sets it) on standard output,
    // when the arguments (before a "--") ask for it (--version); the program then exits with
    // status 0.
    bool VersionAsked(int argc, char* const* argv) const;

    // A wrong use: "NAME: problem" (when given) and the usage on standard error. Gives the exit
    // status for it.
    int Refuse(std::string_view problem = {}) const;
    // The same for an option the tool does not know.
    int RefuseOption(std::string_view option) const;

    // For a tool that takes no options: refuses the first argument in the form of one (and
    // gives the exit status for it), or gives 0 when there is none.
    int RefuseAnyOption(int argc, char* const* argv) const;

private:
    std::string_view name_;
    std::string_view text_;
    int wrongUseStatus_;
};

// True for an argument in the form of an option: "-x" or "--name"; a lone "-" is not one.
bool IsOption(std::string_view argument);

}  // namespace brisquel
