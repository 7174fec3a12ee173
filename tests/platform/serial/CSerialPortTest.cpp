/*
 * Drives the serial port over pseudo-terminals, so no hardware is needed: the port opens the
 * terminal's path while the test writes and reads at the master end. The tests cover raw transfer,
 * read and write deadlines, line settings, purging, exclusive use and the errors raised. Time-outs
 * are set after opening and decide how long a read or write may take; a transfer that runs out of
 * time returns a short count and does not throw.
 */
#include "platform/serial/CSerialPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/serial/CSerialException.h"

namespace {

using namespace brisquel::serial;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal: the test plays the device on the master side.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The ASSERT macros return from the function and do not compile in a constructor, so
        // failures are only recorded here.
        EXPECT_GE(master_, 0);
        EXPECT_EQ(::grantpt(master_), 0);
        // The port side cannot be opened until the terminal is unlocked, so this comes before the
        // path is handed out.
        EXPECT_EQ(::unlockpt(master_), 0);
        char name[128] = {};
        EXPECT_EQ(::ptsname_r(master_, name, sizeof name), 0);
        path_ = name;
    }
    ~Pty() { ::close(master_); }
    const std::string& Path() const { return path_; }
    void Send(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Waits up to two seconds for each piece and returns what it has if the line stays silent, so
    // a caller sees a short string and does not hang. It asks for no more than is missing, which
    // leaves later bytes queued.
    std::string Take(std::size_t count) {
        std::string out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            char buffer[64];
            const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - out.size()));
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    std::string path_;
};

void OpenNormal(CSerialPort& port, const std::string& path, std::uint32_t baud = 9600) {
    port.Open(path, baud, SerialParity::None, 8, SerialStopBits::One, SerialFlowControl::None);
}

TEST(CSerialPort, WritesAndReadsRawBytes) {
    Pty pty;
    CSerialPort port;
    OpenNormal(port, pty.Path());
    port.SetTimeouts({0, 0, 500, 0, 0});
    // A terminal that is not raw would send 0x0A as two bytes, 0x0D 0x0A. The strings below carry
    // their length because they contain a zero byte.
    const std::uint8_t out[] = {0xEF, 0x00, 0x0A, 0x0D, 0x11};
    EXPECT_EQ(port.Write(out), 5u);
    EXPECT_EQ(pty.Take(5), std::string("\xEF\x00\x0A\x0D\x11", 5));
    pty.Send(std::string("\xA5\x0D\x00", 3));
    std::uint8_t in[3] = {};
    EXPECT_EQ(port.Read(in), 3u);
    EXPECT_EQ(in[0], 0xA5);
    EXPECT_EQ(in[1], 0x0D);  // no CR/LF translation
    EXPECT_EQ(in[2], 0x00);
}

TEST(CSerialPort, ReadReturnsWhatCameWhenTheTotalTimeoutRunsOut) {
    Pty pty;
    CSerialPort port;
    OpenNormal(port, pty.Path());
    port.SetTimeouts({0, 10, 100, 0, 0});
    pty.Send("ab");
    std::uint8_t in[4] = {};
    const auto start = Clock::now();
    // Four bytes are asked for, so the limit is 4 x 10 + 100 = 140 ms. The two that came are
    // returned without an error.
    EXPECT_EQ(port.Read(in), 2u);
    // Total time-out: 10 ms per byte asked plus 100 ms.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
    std::uint8_t one = 0;
    // Both bytes were taken above, so this read runs its 110 ms and returns nothing.
    EXPECT_EQ(port.Read({&one, 1}), 0u);
}

// The device side stops reading: once the line's buffers are full a write ends at its
// deadline, short, with the configured write time-out and without one alike.
TEST(CSerialPort, AWriteToAReaderThatStoppedReadingEndsAtItsDeadline) {
    Pty pty;
    CSerialPort port;
    OpenNormal(port, pty.Path(), 230400);
    port.SetTimeouts({0, 0, 0, 0, 200});
    // 1 MiB is far more than the terminal buffers, and nothing takes it out. At ten bits a byte it
    // would need about 45 seconds at 230400 baud, so the upper bound below shows that the 200 ms
    // decide.
    const std::vector<std::uint8_t> flood(std::size_t{1} << 20, 0x55);
    auto start = Clock::now();
    EXPECT_LT(port.Write(flood), flood.size());
    auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::milliseconds(1000));

    // No write time-out: sixteen bytes take about 1 ms at this speed, so the write ends
    // after that, four times over, plus the slack.
    port.SetTimeouts({});
    // The flood still fills the buffers, so even sixteen bytes cannot all go out.
    const std::uint8_t few[16] = {};
    start = Clock::now();
    EXPECT_LT(port.Write(few), 16u);
    took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(CSerialPort::kWriteSlackMs));
    EXPECT_LT(took, std::chrono::milliseconds(CSerialPort::kWriteSlackMs + 1000));
}

TEST(CSerialPort, SpeedAndRawModeReachTheLine) {
    Pty pty;
    CSerialPort port;
    OpenNormal(port, pty.Path(), 115200);
    termios tio{};
    // A pseudo-terminal stores these settings though it has no real line speed, so they can be
    // read back from the port's own descriptor.
    ASSERT_EQ(::tcgetattr(port.Descriptor(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B115200));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
}

TEST(CSerialPort, ModemLinesOnAPseudoTerminalAreUnsupportedNotAnError) {
    Pty pty;
    CSerialPort port;
    OpenNormal(port, pty.Path());
    EXPECT_NO_THROW(port.SetDTR());
    EXPECT_NO_THROW(port.ClearRTS());
    // A pseudo-terminal has no DTR or RTS line; the port tells so here, while the calls above pass
    // quietly.
    EXPECT_FALSE(port.LinesSupported());
}

TEST(CSerialPort, PurgeDropsWaitingInput) {
    Pty pty;
    CSerialPort port;
    OpenNormal(port, pty.Path());
    port.SetTimeouts({0, 0, 50, 0, 0});
    pty.Send("junk");
    pollfd waiting{port.Descriptor(), POLLIN, 0};
    // Without this wait the purge could run before the bytes arrive, and the read would then find
    // them.
    ASSERT_EQ(::poll(&waiting, 1, 5000), 1);  // the junk has arrived
    port.PurgeInput();
    std::uint8_t in[4];
    EXPECT_EQ(port.Read(in), 0u);
}

TEST(CSerialPort, ReopensWhileSomeoneElseHoldsTheLine) {
    Pty pty;
    // The exclusive mark belongs to the terminal and outlasts a close while another descriptor is
    // open. With this one held, the second open depends on the port clearing its mark when it
    // closes.
    const int holder = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    CSerialPort port;
    OpenNormal(port, pty.Path());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NO_THROW(OpenNormal(port, pty.Path()));
    ::close(holder);
}

// The port is not shared: while one of our ports holds the line, a second open is refused
// as busy, for root as for anyone (root passes the line's exclusive mark), and the line is
// free again once the first one closes.
TEST(CSerialPort, ASecondPortOnAHeldLineIsRefusedAsBusy) {
    Pty pty;
    CSerialPort first;
    OpenNormal(first, pty.Path());
    CSerialPort second;
    try {
        OpenNormal(second, pty.Path());
        FAIL() << "a second port opened the held line";
    } catch (const CSerialException& e) {
        EXPECT_EQ(e.Code(), std::uint32_t{EBUSY});
    }
    EXPECT_FALSE(second.IsOpen());
    first.Close();
    // The object that was refused is used again, so a failed open must leave it ready for another
    // try.
    EXPECT_NO_THROW(OpenNormal(second, pty.Path()));
}

struct OpenFailure {
    const char* name;
    // Empty stands for the path of the test's own pseudo-terminal, so that the setting alone is at
    // fault.
    std::string path;
    std::uint32_t baud;
    int dataBits;
    std::uint32_t code;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << c.name;
}

class CSerialPortOpen : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(CSerialPortOpen, RaisesWithTheSystemCode) {
    Pty pty;
    const auto& c = GetParam();
    CSerialPort port;
    try {
        port.Open(c.path.empty() ? pty.Path() : c.path, c.baud, SerialParity::None, c.dataBits,
                  SerialStopBits::One, SerialFlowControl::None);
        FAIL() << "opened";
    } catch (const CSerialException& e) {
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.GetErrorMessage(), std::strerror(static_cast<int>(c.code)));
    }
    // A refused speed or data size must not leave the port half open.
    EXPECT_FALSE(port.IsOpen());
}

// The names become part of the test names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CSerialPortOpen,
                         ::testing::Values(OpenFailure{"missing", "/nonexistent/ttyUSB9", 9600, 8, ENOENT},
                                           OpenFailure{"odd_speed", "", 12345, 8, EINVAL},
                                           OpenFailure{"nine_bits", "", 9600, 9, EINVAL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CSerialPort, ClosedPortOperationsRaise) {
    CSerialPort port;
    std::uint8_t byte = 0;
    EXPECT_THROW(port.Read({&byte, 1}), CSerialException);
    EXPECT_THROW(port.Write({&byte, 1}), CSerialException);
    EXPECT_THROW(port.PurgeInput(), CSerialException);
    // Closing a port that is not open is allowed, unlike the operations above.
    EXPECT_NO_THROW(port.Close());
}

TEST(CSerialException, MessageIsCutToTheCapacity) {
    CSerialException e(ENOENT);
    char buffer[8];
    std::uint32_t help = 99;
    EXPECT_TRUE(e.GetErrorMessage(buffer, sizeof buffer, &help));
    // Eight bytes hold seven characters and the closing zero: "No such file or directory" becomes
    // "No such". The call still returns true.
    EXPECT_EQ(std::string(buffer), std::string(std::strerror(ENOENT)).substr(0, 7));
    // It started at 99, so zero shows that the call wrote it.
    EXPECT_EQ(help, 0u);
    // Set right before the exception is made, since the default constructor takes its code from
    // errno and other calls may change that.
    errno = EACCES;
    EXPECT_EQ(CSerialException().Code(), std::uint32_t(EACCES));
}

}  // namespace
