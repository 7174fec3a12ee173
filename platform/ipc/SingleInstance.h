#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/ipc/HandoverMessage.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "platform/ipc/UniqueFd.h"

namespace brisquel {
class Clock;
}

namespace brisquel::ipc {

// Only one instance of a program runs on a desktop; a later start hands its command line to
// it and ends. Three files in the user's runtime folder carry it, all named after the
// instance name:
//  - "<name>.startup": a lock file, held with flock from LockStartup until the first instance
//    has registered (RegisterMainWindow) or until the start has handed over. It orders
//    concurrent starts.
//  - "<name>.instance": a lock file held by the first instance for its whole life; the kernel
//    drops the lock when that process ends in any way, so a killed instance never blocks the
//    next start.
//  - "<name>.socket": an AF_UNIX stream socket on which the first instance takes hand-overs
//    (HandoverMessage.h). Connections of another user are refused (SO_PEERCRED), and the
//    sender talks only to a server of its own user.
//
// Calling order of a start: LockStartup; IsAnotherInstanceRunning; then either
// ActivateOtherInstance and end, or run and call RegisterMainWindow once the program can
// take hand-overs.
//
// Not thread-safe itself; the hand-over handler runs on the object's listener thread.
class SingleInstance {
public:
    // A hand-over: the message and the sender's credentials. Runs on the listener thread;
    // the sender waits for its acknowledgement until the handler has returned. True when the
    // program took the text; false (a window going away) leaves the sender unacknowledged, so
    // that start reports the refusal instead of ending well with its file never opened.
    using Handler = std::function<bool(const HandoverMessage& message, const PeerCredentials& peer)>;

    // `folder` is where the three files live (created, private to the user, when missing).
    SingleInstance(std::string name, std::filesystem::path folder, Clock& clock);
    explicit SingleInstance(std::string name);
    // Stops listening, removes the socket file and releases both locks.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The user's runtime folder: $XDG_RUNTIME_DIR; when $BRISQUEL_ROOT is set and the
    // runtime folder is not below it, $BRISQUEL_ROOT/run/user/<uid>. Without
    // $XDG_RUNTIME_DIR: /run/user/<uid> when it exists, else <temp>/brisquel-<uid>.
    static std::filesystem::path RuntimeFolder();

    // Takes the start-up lock, waiting at most `timeout` while another start holds it.
    // False, with the reason, when it was not taken.
    bool LockStartup(std::chrono::milliseconds timeout, std::string* error = nullptr);
    void ReleaseStartupLock();
    bool HoldsStartupLock() const { return startupLock_.valid(); }

    // True while another process is registered as the first instance.
    bool IsAnotherInstanceRunning() const;

    // Hands the command line to the first instance and waits (at most `timeout`) until it
    // has been handled. Returns the first instance's process id, 0 when there was none to
    // activate or it did not answer (the reason in *error). Releases the start-up lock.
    pid_t ActivateOtherInstance(std::string_view commandLine, std::uint32_t dataWord,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                std::string* error = nullptr);

    // Becomes the first instance: takes the instance lock, listens on the socket and
    // releases the start-up lock. False when another instance runs or the socket cannot be
    // made (the start-up lock is then kept until the object goes).
    bool RegisterMainWindow(Handler handler, std::string* error = nullptr);
    bool IsRegistered() const { return listener_.joinable(); }

    // Hand-overs refused because the peer was another user (for diagnostics and tests).
    int RefusedPeers() const { return refused_.load(); }

    const std::filesystem::path& SocketPath() const { return socketPath_; }

private:
    bool EnsureFolder(std::string* error) const;
    void Listen(UniqueFd server, UniqueFd stop);
    void Serve(UniqueFd client);

    std::string name_;
    std::filesystem::path folder_;
    std::filesystem::path startupPath_;
    std::filesystem::path instancePath_;
    std::filesystem::path socketPath_;
    Clock& clock_;
    UniqueFd startupLock_;
    UniqueFd instanceLock_;
    UniqueFd stopWrite_;
    Handler handler_;
    std::atomic<int> refused_{0};
    std::thread listener_;
};

}  // namespace brisquel::ipc
