/*
 * Lets one instance per name run and passes a later start's command line to it. A start takes the
 * start-up lock, probes the instance lock, and then either hands over through the socket or
 * registers itself; a hand-over, whatever its outcome, and a successful registration both release
 * the start-up lock. The registered instance keeps the instance lock and runs a thread that serves
 * one client at a time. Probing means taking the instance lock for a moment, so it needs the
 * start-up lock held.
 */
#include "platform/ipc/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/Clock.h"
#include "platform/ipc/SocketFile.h"

namespace brisquel::ipc {
namespace {

// How long the first instance gives a connected peer to deliver its message.
constexpr std::chrono::milliseconds kReceiveTimeout{5000};
// The pause between tries for the start-up lock, since flock itself has no time limit.
constexpr std::chrono::milliseconds kLockPoll{50};
// The one byte that Serve sends back and ActivateOtherInstance waits for; a close without it means
// refusal.
constexpr std::uint8_t kAcknowledge = 1;

std::string Reason(const std::string& what, int number) {
    return what + ": " + std::system_category().message(number);
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Only the lock on the file counts, not its content. The files stay behind when unlocked: removing
// one would let two starts lock different files of the same name.
UniqueFd OpenLockFile(const std::filesystem::path& path) {
    return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

// On false, errno tells the cases apart: EWOULDBLOCK means somebody else holds the lock, anything
// else is a real failure. Callers read it at once.
bool TryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

std::optional<PeerCredentials> PeerOf(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

// Milliseconds left until `deadline` on the steady clock, never negative.
int LeftMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// Signals do not extend the wait, as the time left is worked out anew for each poll. True also
// comes with a hang-up or error, which the next send or recv then reports.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, LeftMs(deadline));
        if (n > 0) return true;
        if (n == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) return false;
    }
}

// The slash added to the root makes the prefix end at a folder's name: "/a/b" is below "/a", but
// "/ab" and "/a" itself are not. Both are compared as text after "." and ".." are resolved,
// without looking at the disk.
bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::string a = path.lexically_normal().string();
    std::string b = root.lexically_normal().string();
    if (!b.empty() && b.back() != '/') b += '/';
    return a.rfind(b, 0) == 0;
}

}  // namespace

// BRISQUEL_ROOT comes first: with it set, XDG_RUNTIME_DIR is used only when it lies below that
// root, and otherwise the folder is run/user/<uid> under it. Without it the order is an absolute
// XDG_RUNTIME_DIR, an existing /run/user/<uid>, then a folder with the uid in its name under the
// temporary directory. Two starts find each other only if they arrive at the same folder.
std::filesystem::path SingleInstance::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* root = std::getenv("BRISQUEL_ROOT");
    const std::string uid = std::to_string(::geteuid());
    const bool haveRuntime = runtime != nullptr && runtime[0] == '/';
    if (root != nullptr && root[0] != '\0') {
        if (haveRuntime && IsBelow(runtime, root)) return runtime;
        return std::filesystem::path(root) / "run" / "user" / uid;
    }
    if (haveRuntime) return runtime;
    std::error_code ec;
    const std::filesystem::path system = std::filesystem::path("/run/user") / uid;
    if (std::filesystem::is_directory(system, ec)) return system;
    return std::filesystem::temp_directory_path(ec) / ("brisquel-" + uid);
}

SingleInstance::SingleInstance(std::string name, std::filesystem::path folder, Clock& clock)
    : name_(std::move(name)), folder_(std::move(folder)), clock_(clock) {
    // The name becomes part of file names: a separator in it must not lead elsewhere.
    std::string safe = name_;
    // A name "a/b" gives "a_b.startup", "a_b.instance" and "a_b.socket"; `name_` keeps the slash
    // for messages.
    for (char& c : safe) {
        if (c == '/') c = '_';
    }
    startupPath_ = folder_ / (safe + ".startup");
    instancePath_ = folder_ / (safe + ".instance");
    socketPath_ = folder_ / (safe + ".socket");
}

SingleInstance::SingleInstance(std::string name)
    : SingleInstance(std::move(name), RuntimeFolder(), SystemClock()) {}

// The thread uses this object's members, so it is joined before they go. The socket file is
// removed while the instance lock is still held, as members are destroyed after this body; a
// successor cannot yet have put its own socket there.
SingleInstance::~SingleInstance() {
    if (listener_.joinable()) {
        stopWrite_.Reset();  // the listener sees the pipe's end and returns
        listener_.join();
        std::error_code ec;
        std::filesystem::remove(socketPath_, ec);
    }
    ReleaseStartupLock();
}

// A folder created here is set to mode 0700; one that already exists is used as it is.
bool SingleInstance::EnsureFolder(std::string* error) const {
    std::error_code ec;
    if (std::filesystem::is_directory(folder_, ec)) return true;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        SetError(error, "cannot create " + folder_.string() + ": " + ec.message());
        return false;
    }
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
    return true;
}

// Calling it again while the lock is held succeeds at once. The deadline is checked after a failed
// try, so a timeout of 0 still makes one attempt.
bool SingleInstance::LockStartup(std::chrono::milliseconds timeout, std::string* error) {
    if (startupLock_.valid()) return true;
    if (!EnsureFolder(error)) return false;
    UniqueFd fd = OpenLockFile(startupPath_);
    if (!fd.valid()) {
        SetError(error, Reason("cannot open " + startupPath_.string(), errno));
        return false;
    }
    const std::uint64_t deadline = clock_.NowMs() + static_cast<std::uint64_t>(timeout.count());
    while (!TryLock(fd.get())) {
        if (errno != EWOULDBLOCK) {
            SetError(error, Reason("cannot lock " + startupPath_.string(), errno));
            return false;
        }
        if (clock_.NowMs() >= deadline) {
            SetError(error, "another start of " + name_ + " did not finish within " +
                                std::to_string(timeout.count() / 1000) + " s");
            return false;
        }
        clock_.SleepFor(kLockPoll);
    }
    startupLock_ = std::move(fd);
    return true;
}

void SingleInstance::ReleaseStartupLock() {
    startupLock_.Reset();
}

// No lock file means no instance has registered yet. The probe opens the file anew, and flock
// treats each open separately, so this process's own registration also counts as a running
// instance. A lock won by the probe goes when `fd` closes.
bool SingleInstance::IsAnotherInstanceRunning() const {
    UniqueFd fd(::open(instancePath_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return false;
    // Holding the lock for a moment is harmless: a first instance takes it only while it
    // holds the start-up lock, which this start holds now.
    return !TryLock(fd.get()) && errno == EWOULDBLOCK;
}

// Returns the running instance's pid once it has acknowledged the message, and 0 on failure. The
// caller no longer holds the start-up lock afterwards, so it must take it again before another
// attempt.
pid_t SingleInstance::ActivateOtherInstance(std::string_view commandLine, std::uint32_t dataWord,
                                            std::chrono::milliseconds timeout, std::string* error) {
    // Releases the start-up lock on every way out, including the early returns.
    struct Release {
        SingleInstance& self;
        ~Release() { self.ReleaseStartupLock(); }
    } release{*this};

    const std::vector<std::uint8_t> bytes = EncodeHandover({dataWord, std::string(commandLine)});
    if (bytes.empty()) {
        SetError(error, "the command line is longer than " + std::to_string(kMaxHandoverText) + " bytes");
        return 0;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        SetError(error, Reason("cannot make a socket", errno));
        return 0;
    }
    while (ConnectSocketFile(fd.get(), socketPath_) != 0) {
        if (errno != EINTR) {
            SetError(error, Reason("cannot reach the running instance at " + socketPath_.string(), errno));
            return 0;
        }
    }
    // For a connecting client these are the credentials of the process that called listen, so the
    // command line goes only to an instance of the same user.
    const auto peer = PeerOf(fd.get());
    if (!peer || peer->uid != ::geteuid()) {
        SetError(error, "the running instance's socket belongs to another user");
        return 0;
    }
    // One deadline covers both the sending and the wait for the answer.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(fd.get(), POLLOUT, deadline)) {
            SetError(error, Reason("cannot hand over the command line", errno));
            return 0;
        }
        const ssize_t n =
            ::send(fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        // The socket may be full again despite the poll, and may take only part of the bytes;
        // `sent` marks where the next round goes on.
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            SetError(error, Reason("cannot hand over the command line", errno));
            return 0;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::uint8_t answer = 0;
    for (;;) {
        if (!WaitFor(fd.get(), POLLIN, deadline)) {
            SetError(error, Reason("the running instance did not answer", errno));
            return 0;
        }
        const ssize_t n = ::recv(fd.get(), &answer, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A count of 0 means the instance closed the connection without an answer, as Serve does
        // for a message it does not accept.
        if (n != 1 || answer != kAcknowledge) {
            SetError(error, "the running instance refused the command line");
            return 0;
        }
        return peer->pid;
    }
}

// Only the first successful call counts: later ones return true and leave the handler as it was.
// After a failure the start-up lock is still held if it was before.
bool SingleInstance::RegisterMainWindow(Handler handler, std::string* error) {
    if (listener_.joinable()) return true;
    if (!EnsureFolder(error)) return false;
    UniqueFd lock = OpenLockFile(instancePath_);
    if (!lock.valid()) {
        SetError(error, Reason("cannot open " + instancePath_.string(), errno));
        return false;
    }
    // The kernel drops the lock when its holder exits, even by a crash, so a leftover lock file
    // does not block a new instance.
    if (!TryLock(lock.get())) {
        SetError(error, errno == EWOULDBLOCK ? "another instance is running"
                                             : Reason("cannot lock " + instancePath_.string(), errno));
        return false;
    }
    UniqueFd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!server.valid()) {
        SetError(error, Reason("cannot make a socket", errno));
        return false;
    }
    // Holding the instance lock, any socket file there is a dead instance's leftover.
    struct stat st {};
    if (::lstat(socketPath_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            SetError(error, socketPath_.string() + " exists and is not a socket");
            return false;
        }
        ::unlink(socketPath_.c_str());
    }
    // The mask keeps group and others off the socket file from the moment bind creates it. It
    // applies to the whole process, so it is put back right away.
    const mode_t old = ::umask(0077);
    const int bound = BindSocketFile(server.get(), socketPath_);
    // Saved at once, so that no later call can replace the reason for a failed bind.
    const int bindError = errno;
    ::umask(old);
    if (bound != 0) {
        SetError(error, Reason("cannot bind " + socketPath_.string(), bindError));
        return false;
    }
    if (::listen(server.get(), 16) != 0) {
        SetError(error, Reason("cannot listen on " + socketPath_.string(), errno));
        ::unlink(socketPath_.c_str());
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        SetError(error, Reason("cannot make a pipe", errno));
        ::unlink(socketPath_.c_str());
        return false;
    }
    UniqueFd stopRead(pipeFds[0]);
    // The members are set before the thread starts, since Listen and Serve use `handler_` without
    // further care. Closing the write end is the signal to stop; nothing is ever written to the
    // pipe.
    stopWrite_.Reset(pipeFds[1]);
    instanceLock_ = std::move(lock);
    handler_ = std::move(handler);
    listener_ = std::thread(&SingleInstance::Listen, this, std::move(server), std::move(stopRead));
    // Released only now that the socket listens, so the next start finds the instance lock taken
    // and a socket that accepts its connection.
    ReleaseStartupLock();
    return true;
}

// Runs on the listener thread and owns both descriptors, which close when it returns. The stop
// pipe is looked at only between clients, so the destructor may wait for a client in progress, up
// to kReceiveTimeout and the handler's own time.
void SingleInstance::Listen(UniqueFd server, UniqueFd stop) {
    for (;;) {
        std::array<pollfd, 2> fds{{{server.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A closed write end shows as POLLHUP rather than POLLIN, so any event counts. It is
        // tested before the server socket, so waiting clients do not delay the stop.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        UniqueFd client(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.valid()) Serve(std::move(client));
    }
}

// Each return before the last line closes the connection without the acknowledgement, which the
// other side reads as a refusal or a failure.
void SingleInstance::Serve(UniqueFd client) {
    const auto peer = PeerOf(client.get());
    if (!peer || peer->uid != ::geteuid()) {
        ++refused_;
        return;
    }
    // The limit covers the whole message, so a client sending byte by byte cannot hold up the
    // others for longer.
    const auto deadline = std::chrono::steady_clock::now() + kReceiveTimeout;
    HandoverReader reader;
    std::array<std::uint8_t, 4096> buffer;
    while (reader.state() == HandoverReader::State::kNeedMore) {
        if (!WaitFor(client.get(), POLLIN, deadline)) return;
        const ssize_t n = ::recv(client.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        reader.Feed(std::span(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (reader.state() != HandoverReader::State::kComplete) return;
    // The handler runs on the listener thread, and before the acknowledgement: the other start
    // waits for it within its own timeout. Returning false refuses the message; without a handler
    // it is accepted.
    if (handler_ && !handler_(reader.message(), *peer)) return;
    (void)::send(client.get(), &kAcknowledge, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace brisquel::ipc
