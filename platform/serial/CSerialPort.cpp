#include "platform/serial/CSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/serial/CSerialException.h"

namespace brisquel::serial {

namespace {

speed_t SpeedOf(std::uint32_t baudRate) {
    switch (baudRate) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            throw CSerialException(EINVAL);
    }
}

tcflag_t DataBitsFlag(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            throw CSerialException(EINVAL);
    }
}

void ApplyParity(termios& tio, SerialParity parity) {
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (parity) {
        case SerialParity::None:
            break;
        case SerialParity::Even:
            tio.c_cflag |= PARENB;
            break;
        case SerialParity::Odd:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case SerialParity::Mark:
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case SerialParity::Space:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
    }
}

// Linux has hardware flow on CTS/RTS only and no DSR flow; the DSR and DTR variants keep the
// CTS/RTS part they share with it and otherwise run without flow control.
void ApplyFlow(termios& tio, SerialFlowControl flow) {
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    switch (flow) {
        case SerialFlowControl::CtsRts:
        case SerialFlowControl::CtsRtsOff:
        case SerialFlowControl::CtsDtr:
            tio.c_cflag |= CRTSCTS;
            break;
        case SerialFlowControl::XonXoff:
            tio.c_iflag |= IXON | IXOFF;
            tio.c_cc[VSTART] = 17;
            tio.c_cc[VSTOP] = 19;
            break;
        default:
            break;
    }
}

using Deadline = std::chrono::steady_clock::time_point;

Deadline DeadlineAfter(std::uint64_t ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

// Milliseconds left until the deadline, rounded up so that a wait never ends early.
std::int64_t MsLeft(Deadline deadline) {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
}

}  // namespace

CSerialPort::~CSerialPort() {
    Close();
}

void CSerialPort::Open(const std::string& name, std::uint32_t baudRate, SerialParity parity, int dataBits,
                       SerialStopBits stopBits, SerialFlowControl flow) {
    const speed_t speed = SpeedOf(baudRate);
    const tcflag_t bits = DataBitsFlag(dataBits);
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw CSerialException();
    auto fail = [fd]() {
        const int code = errno;
        ::close(fd);
        throw CSerialException(static_cast<std::uint32_t>(code));
    };
    // The port is not shared. The exclusive mark does not hold a privileged process back, so
    // a lock on the line keeps a second of our programs (a second job manager, a tool) from
    // talking to the same robot and taking its replies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) errno = EBUSY;
        fail();
    }
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) fail();
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) fail();
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | bits;
    ApplyParity(tio, parity);
    // One and a half stop bits exist only for 5 data bits on the original; termios has two.
    if (stopBits == SerialStopBits::One)
        tio.c_cflag &= ~CSTOPB;
    else
        tio.c_cflag |= CSTOPB;
    ApplyFlow(tio, flow);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) fail();
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) fail();
    struct stat info {};
    // Unix98 pseudo-terminal slaves have the majors 136 to 143.
    pseudoTerminal_ = ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 &&
                      major(info.st_rdev) <= 143;
    fd_ = fd;
    baudRate_ = baudRate ? baudRate : 9600;
    linesSupported_ = true;
}

void CSerialPort::Close() {
    if (fd_ < 0) return;
    // The exclusive mark stays on the line while anyone else holds it open (a simulator on
    // a pseudo-terminal does): lift it, or the next open of the same port fails.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

void CSerialPort::RequireOpen() const {
    if (fd_ < 0) throw CSerialException(EBADF);
}

std::size_t CSerialPort::Read(std::span<std::uint8_t> buffer) {
    RequireOpen();
    const std::uint64_t total =
        std::uint64_t{timeouts_.readMultiplier} * buffer.size() + timeouts_.readConstant;
    const bool unlimited = total == 0;
    const Deadline deadline = DeadlineAfter(total);
    std::size_t got = 0;
    while (got < buffer.size()) {
        std::int64_t wait = unlimited ? -1 : MsLeft(deadline);
        if (!unlimited && wait <= 0) break;
        if (got > 0 && timeouts_.readInterval != 0 && (wait < 0 || wait > timeouts_.readInterval))
            wait = timeouts_.readInterval;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(wait));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw CSerialException();
        }
        if (ready == 0) {
            if (got > 0 && timeouts_.readInterval != 0) break;
            continue;
        }
        const ssize_t n = ::read(fd_, buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw CSerialException();
        }
        if (n == 0) {
            // A hung-up line (the far end of a pseudo-terminal went away) reads as end of
            // file; wait out the time-out as a silent line would, without spinning.
            if (unlimited) throw CSerialException(EIO);
            const std::int64_t rest = MsLeft(deadline);
            if (rest > 0) ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(rest, 10)));
            continue;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t CSerialPort::Write(std::span<const std::uint8_t> bytes) {
    RequireOpen();
    std::uint64_t total = std::uint64_t{timeouts_.writeMultiplier} * bytes.size() + timeouts_.writeConstant;
    if (total == 0) {
        // Ten bits a byte on the line.
        total = std::uint64_t{40000} * bytes.size() / baudRate_ + kWriteSlackMs;
    }
    const Deadline deadline = DeadlineAfter(total);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) throw CSerialException();
        const std::int64_t wait = MsLeft(deadline);
        if (wait <= 0) break;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(wait)) < 0 && errno != EINTR) throw CSerialException();
    }
    // A write returns once the bytes are on the line, as the robot protocol expects: what
    // follows (a purge, a read of the answer) must not overtake them.
    if (done > 0) {
        const std::size_t queued = DrainUntil(deadline);
        done -= std::min(done, queued);
    }
    return done;
}

std::size_t CSerialPort::DrainUntil(std::chrono::steady_clock::time_point deadline) {
    // tcdrain has no time-out: watch the output queue instead and hand the last bytes to
    // tcdrain only once the queue is empty.
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
            if (errno == ENOTTY || errno == EINVAL) return 0;  // nothing to drain on this kind of file
            throw CSerialException();
        }
        if (queued <= 0) break;
        const std::int64_t left = MsLeft(deadline);
        if (left <= 0) return static_cast<std::size_t>(queued);
        ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, 5)));
    }
    if (::tcdrain(fd_) != 0 && errno != EINTR) throw CSerialException();
    return 0;
}

void CSerialPort::ClearError() {
    RequireOpen();
    // termios keeps no sticky error state to clear; an open port is all that is asked.
}

void CSerialPort::ChangeLine(int line, bool set) {
    RequireOpen();
    if (!linesSupported_) return;
    if (::ioctl(fd_, set ? TIOCMBIS : TIOCMBIC, &line) == 0) return;
    if (errno == ENOTTY || errno == EINVAL) {
        linesSupported_ = false;
        return;
    }
    throw CSerialException();
}

void CSerialPort::SetDTR() {
    ChangeLine(TIOCM_DTR, true);
}
void CSerialPort::ClearDTR() {
    ChangeLine(TIOCM_DTR, false);
}
void CSerialPort::SetRTS() {
    ChangeLine(TIOCM_RTS, true);
}
void CSerialPort::ClearRTS() {
    ChangeLine(TIOCM_RTS, false);
}

void CSerialPort::PurgeInput() {
    RequireOpen();
    if (::tcflush(fd_, TCIFLUSH) != 0) throw CSerialException();
}

void CSerialPort::PurgeOutput() {
    RequireOpen();
    // Writes drain, so nothing of ours waits to be sent. On a pseudo-terminal TCOFLUSH would
    // instead drop bytes already delivered that the far end has not read yet.
    if (pseudoTerminal_) return;
    if (::tcflush(fd_, TCOFLUSH) != 0) throw CSerialException();
}

}  // namespace brisquel::serial
