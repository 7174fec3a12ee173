#include "sim/robot/PtyRobotServer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace brisquel::sim {

namespace {

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// How long the line must stay quiet before deferred answers go out: longer than the gap
// between the two bytes of the version query, far shorter than a read time-out.
constexpr std::uint64_t kQuietMs = 15;
// The PC writes the version query's two bytes one after the other; on a loaded machine the
// second can come well after the line's usual quiet, so a lone 0x33 is taken for the counter
// query only after a longer one (the PC waits 500 ms for the counter's answer).
constexpr std::uint64_t kVersionQuietMs = 150;

}  // namespace

PtyRobotServer::PtyRobotServer(RobotController& controller) : controller_(controller) {}

PtyRobotServer::~PtyRobotServer() {
    Stop();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

bool PtyRobotServer::Open() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return false;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) return false;
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return false;
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    return ::tcsetattr(slave_, TCSANOW, &tio) == 0;
}

void PtyRobotServer::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Serve(stop_); });
}

void PtyRobotServer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void PtyRobotServer::Run(const std::atomic<bool>& stopFlag) {
    Serve(stopFlag);
}

std::uint32_t PtyRobotServer::LineSpeed() const {
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) return 9600;
    return ::cfgetispeed(&tio) == B115200 ? 115200 : 9600;
}

std::size_t PtyRobotServer::PendingForPc() const {
    int pending = 0;
    if (::ioctl(slave_, FIONREAD, &pending) != 0) return 0;
    return static_cast<std::size_t>(pending);
}

bool PtyRobotServer::WriteAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 10);
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void PtyRobotServer::Serve(const std::atomic<bool>& stopFlag) {
    std::uint32_t speed = LineSpeed();
    controller_.SetLineSpeed(speed);
    std::uint64_t lastInput = NowMs();
    std::uint8_t buffer[512];
    while (!stopFlag && !stop_) {
        pollfd p{master_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 2);
        // A move ends when its time is up, not when the next byte comes.
        controller_.Tick();
        const std::uint32_t now = LineSpeed();
        if (now != speed) {
            speed = now;
            controller_.SetLineSpeed(speed);
        }
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                lastInput = NowMs();
                WriteAll(controller_.Receive({buffer, static_cast<std::size_t>(n)}));
                continue;
            }
        }
        const std::uint64_t quiet = controller_.AwaitsVersionSecondByte() ? kVersionQuietMs : kQuietMs;
        if (((speed == 115200 && quiet == kQuietMs) || NowMs() - lastInput >= quiet) && PendingForPc() == 0)
            WriteAll(controller_.Idle());
    }
}

}  // namespace brisquel::sim
