// The language monitor daemon: owns the printer ports of the "qovas" queues, serves one job
// socket and one pipe socket per port, and relays the jobs' dialogs to the users' notifiers.
// SIGHUP looks at the queues again; SIGTERM and SIGINT close every port cleanly and end the
// daemon. Logs go to standard error.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "driver/plugins/monitor/MonitorDaemon.h"
#include "platform/spooler/CupsSpooler.h"

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<bool> rescanRequested{false};

void OnStop(int) {
    stopRequested = true;
}

void OnHangUp(int) {
    rescanRequested = true;
}

void Install(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "Usage: %s\n(the daemon takes no arguments)\n", argv[0]);
        return 2;
    }
    Install(SIGTERM, OnStop);
    Install(SIGINT, OnStop);
    Install(SIGHUP, OnHangUp);
    ::signal(SIGPIPE, SIG_IGN);

    brisquel::spooler::CupsSpooler spooler;
    brisquel::monitor::MonitorDaemon daemon(spooler, {});
    std::string error;
    if (!daemon.Start(&error)) {
        std::fprintf(stderr, "qovaslm: cannot start: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "qovaslm: serving %zu port(s)\n", daemon.OpenPorts().size());
    while (!stopRequested) {
        if (rescanRequested.exchange(false) && !daemon.Rescan(&error))
            std::fprintf(stderr, "qovaslm: cannot list the queues: %s\n", error.c_str());
        daemon.ServeControl(std::chrono::milliseconds(200));
    }
    daemon.Stop();
    std::fprintf(stderr, "qovaslm: stopped\n");
    return 0;
}
