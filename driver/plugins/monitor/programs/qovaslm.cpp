// The language monitor daemon: owns the printer ports of the "qovas" queues, serves one job
// socket and one pipe socket per port, and relays the jobs' dialogs to the users' notifiers.
// SIGHUP looks at the queues again; SIGTERM and SIGINT close every port cleanly and end the
// daemon. Logs go to standard error.
//
//   qovaslm [--trusted-users NAME,...] [--operator-group GROUP]
//
// The trusted users are served on the pipe sockets whatever the queues' rules say (and on the
// job and control sockets besides root and the daemon's own user); by default root, the
// daemon's own user and "lp". An empty list trusts nobody beyond root and its own user on
// the job sockets, and nobody at all on the pipe sockets.
//
// A run may hold a port's printer (its claim socket) when its user is root or a member of the
// operator group: by default the system's printer-administration group "lpadmin"; an empty
// name, or a group the system does not have, makes no operators. Being trusted makes nobody a
// holder, and "lp", whom the filters run as, never is one. While a run holds the printer the
// trusted users too are told the printer is busy, but for a label's filter sending its job's
// own packets.
#include <pwd.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The uids of a comma-separated list of user names or numbers; nullopt for an unknown name.
std::optional<std::vector<uid_t>> UserIds(std::string_view list) {
    std::vector<uid_t> uids;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string name(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty()) continue;
        if (const passwd* user = ::getpwnam(name.c_str())) {
            uids.push_back(user->pw_uid);
        } else if (name.find_first_not_of("0123456789") == std::string::npos) {
            uids.push_back(static_cast<uid_t>(std::strtoul(name.c_str(), nullptr, 10)));
        } else {
            return std::nullopt;
        }
    }
    return uids;
}

constexpr const char* kUsage = "usage: qovaslm [--trusted-users NAME,...] [--operator-group GROUP]\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::vector<uid_t> trusted = brisquel::monitor::MonitorDaemon::DefaultTrustedUids();
    std::string operatorGroup = brisquel::monitor::PrinterOperators::kDefaultGroup;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 < argc && option == "--trusted-users") {
            const auto uids = UserIds(argv[i + 1]);
            if (!uids) {
                std::fprintf(stderr, "qovaslm: unknown user in \"%s\"\n", argv[i + 1]);
                return 2;
            }
            trusted = *uids;
        } else if (i + 1 < argc && option == "--operator-group") {
            operatorGroup = argv[i + 1];
        } else {
            std::fprintf(stderr, "qovaslm: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    Install(SIGTERM, OnStop);
    Install(SIGINT, OnStop);
    Install(SIGHUP, OnHangUp);
    ::signal(SIGPIPE, SIG_IGN);

    brisquel::monitor::MonitorDaemon daemon(std::make_shared<brisquel::spooler::CupsSpooler>(), {}, trusted,
                                            brisquel::monitor::PortClaim::kLabelWait, operatorGroup);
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
