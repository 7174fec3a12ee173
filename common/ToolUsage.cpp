/*
 * Answers for a command-line tool when it is asked about itself or used wrongly. The two questions
 * scan the arguments up to a "--" and print to standard output; the refusals write to standard
 * error. Neither ends the program: the caller acts on the result returned.
 */
#include "common/ToolUsage.h"

#include <cstdio>
#include <string>

#include "common/VersionInfo.h"

namespace brisquel {

bool IsOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

bool ToolUsage::Asked(int argc, char* const* argv) const {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") {
            std::fwrite(text_.data(), 1, text_.size(), stdout);
            std::fflush(stdout);
            return true;
        }
    }
    return false;
}

bool ToolUsage::VersionAsked(int argc, char* const* argv) const {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "--version") {
            const VersionInfo version = VersionInfo::FromBuild(std::string(name_));
            // name_ is a string_view and need not end in a NUL, so its length is passed as the
            // precision.
            std::printf("%.*s %u.%u.%u.%u\n", static_cast<int>(name_.size()), name_.data(), version.major,
                        version.minor, version.release, version.build);
            std::fflush(stdout);
            return true;
        }
    }
    return false;
}

int ToolUsage::Refuse(std::string_view problem) const {
    if (!problem.empty()) {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(name_.size()), name_.data(),
                     static_cast<int>(problem.size()), problem.data());
    }
    std::fwrite(text_.data(), 1, text_.size(), stderr);
    return wrongUseStatus_;
}

int ToolUsage::RefuseOption(std::string_view option) const {
    return Refuse("unknown option " + std::string(option));
}

// There is no stop at "--" here: that argument itself has the form of an option and is refused.
// Since 0 means that nothing was refused, wrongUseStatus_ has to be nonzero for the caller to tell
// the two apart.
int ToolUsage::RefuseAnyOption(int argc, char* const* argv) const {
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i])) return RefuseOption(argv[i]);
    }
    return 0;
}

}  // namespace brisquel
