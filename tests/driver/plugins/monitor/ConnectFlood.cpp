/*
 * Keeps threads connecting to Unix sockets and closing again, each under a user's credentials and
 * in a working folder of its own, and counts the outcomes in shared atomics. The constructor
 * returns before the threads have changed user; Started() waits until each has counted itself in
 * ready_ or failed_. The destructor sets stop_ and joins them.
 */
#include "ConnectFlood.h"

#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace brisquel::monitor::testing {
namespace {

// The calling thread's own credentials only: the C library's wrappers would change every
// thread's.
bool BecomeUser(uid_t uid, gid_t gid) {
    // Groups and group id go before the user id, which gives up the right to change them.
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setresgid, gid, gid, gid) == 0 &&
           ::syscall(SYS_setresuid, uid, uid, uid) == 0;
}

}  // namespace

ConnectFlood::ConnectFlood(uid_t uid, gid_t gid, const std::vector<std::filesystem::path>& sockets,
                           int threadsPerSocket) {
    for (const auto& socket : sockets) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = socket.filename().string();
        if (name.size() >= sizeof address.sun_path) {
            // Counted as failed without a thread, which is enough to make Started() false.
            ++failed_;
            continue;
        }
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        const std::filesystem::path folder = socket.parent_path();
        for (int i = 0; i < threadsPerSocket; ++i) {
            ++threads_;
            // address and folder are captured by copy because the threads outlive this loop's
            // variables.
            floods_.emplace_back([this, uid, gid, address, folder] {
                // A working folder of the thread's own, the socket's: its name is then short
                // enough for an address however deep the folder lies.
                if (::unshare(CLONE_FS) != 0 || ::chdir(folder.c_str()) != 0 || !BecomeUser(uid, gid)) {
                    ++failed_;
                    return;
                }
                ++ready_;
                while (!stop_) {
                    // Non-blocking, so a full backlog shows as EAGAIN instead of stalling the
                    // thread.
                    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    if (fd < 0) continue;
                    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                        ++connected_;
                    else if (errno == EAGAIN)
                        ++full_;
                    ::close(fd);
                }
            });
        }
    }
}

ConnectFlood::~ConnectFlood() {
    // Must precede the joins, as the loops end only on this flag.
    stop_ = true;
    for (auto& thread : floods_) thread.join();
}

bool ConnectFlood::Started() {
    while (ready_ + failed_ < threads_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A name that was too long can end the wait above early, but failed_ then makes the answer
    // false anyway.
    return failed_ == 0 && threads_ > 0;
}

}  // namespace brisquel::monitor::testing
