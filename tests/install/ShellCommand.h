#pragma once

#include <string>

namespace brisquel::installtest {

// A word quoted for sh, whatever it holds.
std::string Quoted(const std::string& text);

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error together
};

// Runs a command line of the test's own making through sh and collects what it printed.
Outcome Shell(const std::string& command);

}  // namespace brisquel::installtest
