// The scheduler's backend for the "qovas" queues: streams each job to the language monitor
// daemon that owns the printer's port.
//   qovas                                           device discovery line
//   qovas job-id user title copies options [file]   prints the file, or standard input
// DEVICE_URI names the port; PRINTER the queue. SIGTERM aborts the job.
// Installed so that others may not run it (0700), it runs as root: the daemon takes job
// starts from root only, and only for the job the scheduler runs now.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/plugins/monitor/JobFeeder.h"

namespace {

std::atomic<bool> aborted{false};

void OnTerminate(int) {
    aborted = true;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::uint32_t JobIdOf(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

void Report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::setbuf(stderr, nullptr);
    if (argc == 1) {
        std::printf("direct qovas \"Unknown\" \"Disc printer through its status monitor\"\n");
        return brisquel::monitor::kBackendOk;
    }
    // The scheduler calls a backend with no argument (to list devices) or with five or six:
    // a single "--help" is never its call.
    constexpr const char* kUsage = "usage: qovas job-id user title copies options [file]\n";
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return brisquel::monitor::kBackendOk;
    }
    if (argc < 6 || argc > 7) {
        std::fputs(kUsage, stderr);
        return brisquel::monitor::kBackendFailed;
    }

    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);  // no SA_RESTART: a blocked read ends
    ::signal(SIGPIPE, SIG_IGN);

    brisquel::monitor::JobFeed feed;
    feed.portName = Env("DEVICE_URI");
    if (feed.portName.empty()) feed.portName = argv[0];
    feed.printer = Env("PRINTER");
    feed.jobId = JobIdOf(argv[1]);
    feed.user = argv[2];
    feed.title = argv[3];
    feed.copies = std::max(1, std::atoi(argv[4]));
    if (feed.printer.empty()) {
        std::fprintf(stderr, "ERROR: PRINTER is not set\n");
        return brisquel::monitor::kBackendFailed;
    }

    int input = 0;
    if (argc == 7) {
        input = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            std::fprintf(stderr, "ERROR: cannot open the print file\n");
            return brisquel::monitor::kBackendFailed;
        }
    }
    brisquel::monitor::JobFeeder feeder(Report, aborted);
    const int result = feeder.Run(feed, input, argc == 7);
    if (input > 0) ::close(input);
    return result;
}
