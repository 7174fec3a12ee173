#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "platform/process/ChildProcess.h"

namespace brisquel::devicectl {

// One run of the label designer in print mode: started with an argument vector (never a
// shell), its standard output read line by line to its end, its standard error passed to the
// log, the run bounded by a time limit.
class ProcessNow {
public:
    using LogLine = std::function<void(std::string_view)>;

    ProcessNow(std::filesystem::path application, std::vector<std::string> arguments,
               std::filesystem::path folder, std::chrono::milliseconds timeLimit, LogLine log = {},
               Clock& clock = SystemClock());

    // The spooler job id the designer reported (1 or more); -1, -2, -3 for the designer's
    // exit statuses 1, 2, 3 (printer unusable, job not started, file unreadable or job
    // aborted); -2 for an exit 0 without exactly one valid "JOBID=<n>" line; 0 when the time
    // limit passed (the designer is killed); -1 when it cannot be started, ended by a signal
    // or with any other status.
    int run();

private:
    std::filesystem::path application_;
    std::vector<std::string> arguments_;
    std::filesystem::path folder_;
    std::chrono::milliseconds timeLimit_;
    LogLine log_;
    Clock& clock_;
};

// The job id of a "JOBID=<n>" line (n from 1 to INT_MAX, decimal digits only).
std::optional<int> ParseJobIdLine(std::string_view line);

// The result of a designer run from how it ended and the "JOBID=" lines of its output.
int DesignerResult(const process::Result& result, std::span<const std::string> jobIdLines);

}  // namespace brisquel::devicectl
