// The printer's socket port: a host connects as it opens a printer node, status packets reach
// the status side and are answered on the same connection, the rest is the command stream.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "driver/plugins/common/StatusPackets.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

int Connect(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads whole status packets until `count` came, the peer closed (nullopt when that came
// first), or two seconds passed.
std::optional<std::vector<Bytes>> ReadPackets(int fd, std::size_t count) {
    std::vector<Bytes> packets;
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (packets.size() < count && std::chrono::steady_clock::now() < end) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0) continue;
        std::uint8_t buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        got.insert(got.end(), buffer, buffer + n);
        while (got.size() >= 3 && got.size() >= 3u + (got[1] << 8 | got[2])) {
            const std::size_t whole = 3u + (got[1] << 8 | got[2]);
            packets.emplace_back(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(whole));
            got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(whole));
        }
    }
    return packets;
}

TEST(SocketPrinterTest, AnswersStatusPacketsAndPassesTheCommandStream) {
    test::TempRoot root;
    StatusPrinter status;
    std::mutex mutex;
    Bytes command;
    int jobEnds = 0;
    SocketPrinter printer(status, {.command =
                                       [&](std::span<const std::uint8_t> b) {
                                           std::lock_guard lock(mutex);
                                           command.insert(command.end(), b.begin(), b.end());
                                       },
                                   .jobEnd =
                                       [&] {
                                           std::lock_guard lock(mutex);
                                           ++jobEnds;
                                       }});
    std::string error;
    ASSERT_TRUE(printer.Listen(root / "printer.sock", &error)) << error;
    printer.Start();

    const int host = Connect(root / "printer.sock");
    ASSERT_GE(host, 0);
    const Bytes jobEnd{0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC};
    Bytes input;
    for (const auto& packet : {driver::WakePacket(true), driver::StatusReportingPacket(true)})
        input.insert(input.end(), packet.bytes().begin(), packet.bytes().end());
    input.insert(input.end(), jobEnd.begin(), jobEnd.end());
    const driver::BidiPacket query = driver::JobStatusQueryPacket();
    input.insert(input.end(), query.bytes().begin(), query.bytes().end());
    ASSERT_EQ(::send(host, input.data(), input.size(), MSG_NOSIGNAL), static_cast<ssize_t>(input.size()));

    const auto replies = ReadPackets(host, 3);
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 3u);
    EXPECT_TRUE(driver::WakePacket(true).Answers(driver::BidiPacket::Parse((*replies)[0])));
    EXPECT_TRUE(driver::StatusReportingPacket(true).Answers(driver::BidiPacket::Parse((*replies)[1])));
    EXPECT_TRUE(driver::IsJobDoneReply((*replies)[2]));
    for (int i = 0; i < 200 && printer.CommandBytes() < jobEnd.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(command, jobEnd);
        EXPECT_EQ(jobEnds, 1);
    }
    EXPECT_EQ(status.Received().size(), 3u);

    // A report sent from another thread reaches the host; a printer that goes away closes
    // the connection.
    ASSERT_TRUE(status.EmitStatus(StatusReport::PaperJam));
    const auto report = ReadPackets(host, 1);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->size(), 1u);
    EXPECT_EQ(report->front(), StatusReportPacket(StatusReport::PaperJam));
    status.Disconnect();
    EXPECT_FALSE(ReadPackets(host, 1));
    ::close(host);
}

}  // namespace
}  // namespace brisquel::sim
