/*
 * Runs the job manager on a second thread while the caller's function follows it through atomic
 * flags, then joins, so the collected lines are read only once the run is over.
 */
#include "tests/e2e/TimedDrive.h"

#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>

#include "platform/process/ChildProcess.h"

namespace brisquel::test {

using namespace std::chrono_literals;

TimedRun DriveTimed(const std::filesystem::path& bin, const std::filesystem::path& work,
                    const std::filesystem::path& queue,
                    const std::function<void(const DriveWatch&)>& beside) {
    TimedRun run;
    DriveWatch watch;
    // One clock reading taken before the thread starts, so `beside` reads a launch time that no
    // longer changes.
    watch.launched = run.launched = TimedRun::Clock::now();
    std::thread drive([&] {
        process::ChildProcess::Limits limits;
        limits.timeLimit = 900s;
        const process::Result result = process::RunSeparatingErrors(
            {bin / "trundlebay-drive",
             {"--queue", "1", queue.string(), "--timeout", "600", "--refuse-outside-prints"},
             {}},
            [&](std::string_view line) {
                run.drive.lines.emplace_back(line);
                if (line.starts_with("loaded=")) watch.loaded = true;
                if (line.starts_with("go=")) {
                    // Without a go= line this stays at the clock's epoch, and FromGo() means
                    // nothing.
                    run.go = TimedRun::Clock::now();
                    watch.went = true;
                }
            },
            [](std::string_view line) {
                std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
            },
            limits);
        // -1 stands for every outcome but Exited.
        run.drive.status = result.outcome == process::Outcome::Exited ? result.exitCode : -1;
        run.ended = TimedRun::Clock::now();
        watch.ended = true;
    });
    if (beside) beside(watch);
    // The thread writes to the locals run and watch, so it must end before the lines are read or
    // this function returns.
    drive.join();
    std::ofstream out(work / "drive.txt");
    for (const std::string& line : run.drive.lines) out << line << "\n";
    return run;
}

}  // namespace brisquel::test
