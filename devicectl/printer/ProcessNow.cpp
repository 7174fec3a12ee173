/*
 * Runs the designer as a child process and turns its end and its output into a single number.
 * While the child runs, the job id lines are collected and error lines go to the log; afterwards
 * the way it ended is judged first, then the exit status, and the lines count only for status 0.
 */
#include "devicectl/printer/ProcessNow.h"

#include <charconv>

namespace brisquel::devicectl {
namespace {

constexpr std::string_view kJobIdPrefix = "JOBID=";
// A designer that does not stop on SIGTERM is killed this much later.
constexpr std::chrono::milliseconds kKillGrace{2000};

}  // namespace

std::optional<int> ParseJobIdLine(std::string_view line) {
    if (!line.starts_with(kJobIdPrefix)) return std::nullopt;
    const std::string_view digits = line.substr(kJobIdPrefix.size());
    // Checked before the conversion because from_chars would accept a minus sign and stop quietly
    // at trailing text such as "12x".
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "JOBID=42" gives 42, while "JOBID=0" and "JOBID=2147483648", one more than a 32-bit int
    // holds, give nullopt.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1) return std::nullopt;
    return value;
}

int DesignerResult(const process::Result& result, std::span<const std::string> jobIdLines) {
    switch (result.outcome) {
        case process::Outcome::TimedOut:
        case process::Outcome::Cancelled:
            return 0;
        case process::Outcome::StartFailed:
        case process::Outcome::Signalled:
            return -1;
        case process::Outcome::Exited:
            break;
    }
    switch (result.exitCode) {
        case 0: {
            // A second line makes the result ambiguous, so it gives -2 even if both are valid.
            if (jobIdLines.size() != 1) return -2;
            return ParseJobIdLine(jobIdLines.front()).value_or(-2);
        }
        case 1:
        case 2:
        case 3:
            return -result.exitCode;
        default:
            return -1;
    }
}

ProcessNow::ProcessNow(std::filesystem::path application, std::vector<std::string> arguments,
                       std::filesystem::path folder, std::chrono::milliseconds timeLimit, LogLine log,
                       Clock& clock)
    : application_(std::move(application)),
      arguments_(std::move(arguments)),
      folder_(std::move(folder)),
      timeLimit_(timeLimit),
      log_(std::move(log)),
      clock_(clock) {}

int ProcessNow::run() {
    const process::StartInfo info{application_, arguments_, folder_};
    const std::string name = application_.filename().string();
    // The log function is empty by default, and calling an empty std::function throws, hence the
    // test.
    auto onErrorLine = [&](std::string_view line) {
        if (log_) log_(name + ": " + std::string(line));
    };
    std::vector<std::string> jobIdLines;
    process::ChildProcess::Limits limits;
    limits.timeLimit = timeLimit_;
    limits.killGrace = kKillGrace;
    // The whole output is read (so the designer never blocks on a full pipe); only the job
    // id lines are kept, and two are as many as tell the result.
    const process::Result result = process::RunSeparatingErrors(
        info,
        [&](std::string_view line) {
            // Matched by prefix alone, so a malformed line counts too: "JOBID=5" and "JOBID=x"
            // together give -2.
            if (line.starts_with(kJobIdPrefix) && jobIdLines.size() < 2) jobIdLines.emplace_back(line);
        },
        onErrorLine, limits, clock_);
    if (log_) {
        if (result.outcome == process::Outcome::StartFailed) log_(result.error);
        // The limit is shown in whole seconds, rounded down: 90500 ms reads as 90 s.
        if (result.outcome == process::Outcome::TimedOut)
            log_(name + " did not finish within " + std::to_string(timeLimit_.count() / 1000) +
                 " s and was stopped");
    }
    return DesignerResult(result, jobIdLines);
}

}  // namespace brisquel::devicectl
