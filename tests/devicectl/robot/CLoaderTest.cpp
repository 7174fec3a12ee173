/*
 * Drives CLoader against a simulated serial port and a manual clock, so time-outs and line pulses
 * are checked without waiting. LoaderUnderTest wires them together: the loader owns the port, both
 * use the same clock, and tests reach the port through a raw pointer to set replies and read its
 * journal. After OpenNormal or Boot, tests compare bytes sent, line changes, elapsed time, log
 * text or exceptions.
 */
#include "devicectl/robot/CLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "platform/serial/CSerialException.h"

namespace {

using brisquel::serial::CSerialException;
using rondelinectrl::CLoader;

// A port with canned answers: what it says after each 0x55, optional echo of every byte,
// and a journal of writes and line changes. Reads that run short wait out their time-out
// on the manual clock.
class ScriptedPort final : public brisquel::serial::SerialDevice {
public:
    explicit ScriptedPort(brisquel::ManualClock& clock) : clock_(clock) {}

    bool IsOpen() const override { return open_; }
    void Open(const std::string&, std::uint32_t baud, brisquel::serial::SerialParity, int,
              brisquel::serial::SerialStopBits, brisquel::serial::SerialFlowControl) override {
        open_ = true;
        baud_ = baud;
        journal.push_back("open " + std::to_string(baud));
    }
    void Close() override {
        open_ = false;
        journal.push_back("close");
    }
    void SetTimeouts(const brisquel::serial::SerialTimeouts& t) override { timeouts_ = t; }
    std::size_t Read(std::span<std::uint8_t> buffer) override {
        ++reads;
        std::size_t got = 0;
        while (got < buffer.size() && !input.empty()) {
            buffer[got++] = input.front();
            input.pop_front();
        }
        // A short read, even a partly filled one, costs one full readConstant, and just once per
        // call.
        if (got < buffer.size()) clock_.Advance(std::chrono::milliseconds(timeouts_.readConstant));
        return got;
    }
    std::size_t Write(std::span<const std::uint8_t> bytes) override {
        for (auto b : bytes) {
            char text[8];
            std::snprintf(text, sizeof text, "W%02X", b);
            journal.push_back(text);
            // The echo is queued before the canned reply, as a line that loops back transmitted
            // bytes would deliver it.
            if (echo) input.push_back(b);
            if (b == 0x55) {
                // reply may refer to the front of firstAnswers, so the pop has to wait until its
                // bytes are copied. Once the queue is empty, answer serves each further 0x55.
                const auto& reply = firstAnswers.empty() ? answer : firstAnswers.front();
                input.insert(input.end(), reply.begin(), reply.end());
                if (!firstAnswers.empty()) firstAnswers.pop_front();
            }
            if (b == 0x35) input.insert(input.end(), resetReply.begin(), resetReply.end());
        }
        return bytes.size();
    }
    void ClearError() override {}
    void SetDTR() override { journal.push_back("DTR+"); }
    void ClearDTR() override { journal.push_back("DTR-"); }
    void SetRTS() override { journal.push_back("RTS+"); }
    void ClearRTS() override { journal.push_back("RTS-"); }
    void PurgeInput() override { input.clear(); }
    void PurgeOutput() override {}

    std::deque<std::uint8_t> input;
    std::deque<std::vector<std::uint8_t>> firstAnswers;  // replies of the first attempts
    std::vector<std::uint8_t> answer;                    // then this one
    std::vector<std::uint8_t> resetReply{0xA5};
    bool echo = false;
    int reads = 0;
    std::vector<std::string> journal;

private:
    brisquel::ManualClock& clock_;
    brisquel::serial::SerialTimeouts timeouts_;
    bool open_ = false;
    std::uint32_t baud_ = 0;
};

// Members are destroyed in reverse order: the loader and its port go first, while the log and
// clock they refer to still exist. The log callback captures this, so an instance must not be
// moved.
struct LoaderUnderTest {
    brisquel::ManualClock clock;
    ScriptedPort* port;
    std::vector<std::string> log;
    std::unique_ptr<CLoader> loader;

    LoaderUnderTest() {
        auto device = std::make_unique<ScriptedPort>(clock);
        port = device.get();
        loader = std::make_unique<CLoader>(std::move(device), clock, nullptr,
                                           [this](std::string_view text) { log.emplace_back(text); });
    }
    void OpenNormal() { loader->OpenRondeline("/dev/ttyUSB0", 9600, 0, 0, 500, 0, 0, 10); }
    int Boot(int attempts = 5) {
        std::string name;
        const int result = loader->BootRondeline("/dev/ttyUSB0", &name, 0, 0, 500, 0, 0, 10, attempts, 1);
        if (result) {
            EXPECT_EQ(name, "Rondeline");
        }
        return result;
    }
};

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(CLoader, ClosedPortReadsZeroWithoutTouchingThePort) {
    LoaderUnderTest t;
    // A closed port yields 0 from RXbyte, the same as a received zero byte; RXbyteChecked tells
    // the two apart with -1.
    EXPECT_EQ(t.loader->RXbyte(), 0);
    EXPECT_EQ(t.loader->RXbyteChecked(), -1);
    t.loader->TXbyte(0x12);
    EXPECT_EQ(t.port->reads, 0);
    EXPECT_TRUE(t.port->journal.empty());
}

TEST(CLoader, SilentLineRaisesAfterTheReadConstant) {
    LoaderUnderTest t;
    t.OpenNormal();
    const auto before = t.clock.NowMs();
    try {
        t.loader->RXbyte();
        FAIL() << "no exception";
    } catch (const CSerialException& e) {
        EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(ETIMEDOUT));
        EXPECT_FALSE(e.GetErrorMessage().empty());
    }
    // The clock moves 500 ms per short read, so a second read inside RXbyte would show up as 1000.
    EXPECT_EQ(t.clock.NowMs() - before, 500u);
}

TEST(CLoader, InvitationBytesAreChecked) {
    LoaderUnderTest t;
    t.OpenNormal();
    // WTXbyte refuses 0x55 with code 1, while CMDTXbyte refuses 0xAA, the byte WTXbyte waits for,
    // with code 2. The code thus tells which of the two calls failed.
    t.port->input = {0x55};
    try {
        t.loader->WTXbyte(1);
        FAIL();
    } catch (const CSerialException& e) {
        EXPECT_EQ(e.Code(), 1u);
    }
    t.port->input = {0xAA};
    try {
        t.loader->CMDTXbyte(1);
        FAIL();
    } catch (const CSerialException& e) {
        EXPECT_EQ(e.Code(), 2u);
    }
    t.port->input = {0xAA};
    t.loader->WTXbyte(0x42);
    EXPECT_EQ(t.port->journal.back(), "W42");
}

// result is what BootRondeline returns: 6 for an identity ending in P, 4 for one ending in a
// space, 0 when no attempt matched. The port repeats reply on each attempt, so a bad one stays bad
// through the retries.
struct BootCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    int result;
    bool echo;
};

void PrintTo(const BootCase& c, std::ostream* os) {
    *os << c.name;
}

class CLoaderBoot : public ::testing::TestWithParam<BootCase> {};

TEST_P(CLoaderBoot, IdentifiesTheLoader) {
    const auto& c = GetParam();
    LoaderUnderTest t;
    t.port->answer = c.reply;
    EXPECT_EQ(t.Boot(), c.result);
    EXPECT_EQ(t.loader->EchoMode(), c.echo);
    EXPECT_EQ(t.loader->BaudRate(), 115200u);
    EXPECT_TRUE(t.loader->IsOpen());
}

// Builds the 9 bytes an echoing line gives for a 7-byte identity: 0xAA, the returned 0x55, then
// the identity from index 2. The port's own echo flag stays false in the boot cases, so the 0x55
// comes from here alone.
std::vector<std::uint8_t> Echoed(std::string_view identity) {
    std::vector<std::uint8_t> bytes(identity.size() + 2);
    bytes[0] = 0xAA;
    bytes[1] = 0x55;
    std::copy(identity.begin(), identity.end(), bytes.begin() + 2);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Replies, CLoaderBoot,
                         ::testing::Values(BootCase{"plain", Bytes("QUBRIX "), 4, false},
                                           BootCase{"p", Bytes("QUBRIXP"), 6, false},
                                           BootCase{"echoing_p", Echoed("QUBRIXP"), 6, true},
                                           BootCase{"echoing_plain", Echoed("QUBRIX "), 4, true},
                                           BootCase{"unknown", Bytes("QUBRIXZ"), 0, false},
                                           BootCase{"short", Bytes("QUB"), 0, false},
                                           BootCase{"silent", {}, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CLoader, AWrongIdentityCountsAsNoAnswerAndTheNextAttemptFollows) {
    LoaderUnderTest t;
    // The first reply has the right length but the wrong text, the second is one byte short; the
    // third 0x55 finds the queue empty and gets answer.
    t.port->firstAnswers = {Bytes("XXXXXXX"), Bytes("QUBRIX")};
    t.port->answer = Bytes("QUBRIXP");
    EXPECT_EQ(t.Boot(), 6);
    int pulses = 0;
    for (const auto& line : t.port->journal) pulses += line == "DTR+";
    // One DTR pulse per attempt; a successful boot must not add the closing pulse of a failed one.
    EXPECT_EQ(pulses, 3);
}

TEST(CLoader, FailedHandshakePulsesBothLinesAtTheEnd) {
    LoaderUnderTest t;
    EXPECT_EQ(t.Boot(3), 0);
    const auto& j = t.port->journal;
    ASSERT_GE(j.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(j.end() - 4, j.end()),
              (std::vector<std::string>{"RTS+", "DTR+", "RTS-", "DTR-"}));
    int sends = 0;
    for (const auto& line : j) sends += line == "W55";
    EXPECT_EQ(sends, 3);
    // Entry 0 is the open call, so the line changes start at 1.
    EXPECT_EQ(j[1], "RTS+");  // line choice 1 holds RTS ...
    EXPECT_EQ(j[2], "DTR+");  // ... and pulses DTR
}

TEST(CLoader, EchoModeReadsOneByteAfterEachSendAndToleratesAMissingEcho) {
    LoaderUnderTest t;
    t.port->answer = Echoed("QUBRIXP");
    ASSERT_EQ(t.Boot(), 6);
    t.port->echo = true;
    t.port->input.clear();
    // 0x17 triggers no canned reply, so its echo is the sole byte queued and an empty input proves
    // that TXbyte consumed it.
    t.loader->TXbyte(0x17);
    EXPECT_TRUE(t.port->input.empty());
    t.port->echo = false;
    // Here the read for the echo runs into the time-out, which TXbyte swallows, unlike RXbyte.
    EXPECT_NO_THROW(t.loader->TXbyte(0x18));
    // Reopening ends echo mode.
    t.OpenNormal();
    EXPECT_FALSE(t.loader->EchoMode());
}

TEST(CLoader, CloseSendsResetAndLogsAMissingAcknowledgement) {
    LoaderUnderTest t;
    t.OpenNormal();
    // 0x00 in place of the default 0xA5 counts as no acknowledgement; the port must end up closed
    // regardless.
    t.port->resetReply = {0x00};
    t.loader->CloseRondeline();
    EXPECT_FALSE(t.loader->IsOpen());
    EXPECT_EQ(t.log, (std::vector<std::string>{"Unit did not acknowledge ROBO_RESET!"}));
    EXPECT_NE(std::find(t.port->journal.begin(), t.port->journal.end(), "W35"), t.port->journal.end());

    LoaderUnderTest u;
    u.OpenNormal();
    u.loader->CloseRondeline();
    EXPECT_TRUE(u.log.empty());
}

TEST(CLoader, ResetPulsesBothLinesForThePulseTime) {
    LoaderUnderTest t;
    t.OpenNormal();
    const auto before = t.clock.NowMs();
    t.loader->ResetRondeline();
    // The 20 ms pass on the manual clock, so the loader has to wait through the clock it was
    // given, not through a real sleep.
    EXPECT_EQ(t.clock.NowMs() - before, 20u);
    // DTR leads here, whereas the pulse that ends a failed handshake starts with RTS.
    EXPECT_EQ(std::vector<std::string>(t.port->journal.end() - 4, t.port->journal.end()),
              (std::vector<std::string>{"DTR+", "RTS+", "DTR-", "RTS-"}));
}

}  // namespace
