#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/serial/SerialDevice.h"

namespace brisquel::serial {

// A serial port over termios: raw mode, exclusive (TIOCEXCL), reads bounded by the total
// time-outs through a poll() loop with a deadline (never VMIN/VTIME, so a read waits at most
// its total time-out however the bytes trickle in). Modem lines by TIOCMBIS/TIOCMBIC; a port
// that has none (a pseudo-terminal answers ENOTTY) is taken as "lines unsupported" and the
// pulse is skipped. Writes return once the bytes are sent, like the synchronous writes the
// robot protocol was made for, and never wait past a deadline: the write time-outs, or when
// they are 0 ("no limit") the time the bytes take on the line at the port's speed, four times
// over, plus kWriteSlackMs. A line that does not take the bytes by then (a peer that stopped
// reading) ends the write short; the output still queued counts as not written. Every
// failing system call raises CSerialException with its errno.
class CSerialPort final : public SerialDevice {
public:
    static constexpr std::uint64_t kWriteSlackMs = 2000;

    CSerialPort() = default;
    ~CSerialPort() override;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    bool IsOpen() const override { return fd_ >= 0; }
    void Open(const std::string& name, std::uint32_t baudRate, SerialParity parity, int dataBits,
              SerialStopBits stopBits, SerialFlowControl flow) override;
    void Close() override;
    void SetTimeouts(const SerialTimeouts& timeouts) override { timeouts_ = timeouts; }
    std::size_t Read(std::span<std::uint8_t> buffer) override;
    std::size_t Write(std::span<const std::uint8_t> bytes) override;
    void ClearError() override;
    void SetDTR() override;
    void ClearDTR() override;
    void SetRTS() override;
    void ClearRTS() override;
    void PurgeInput() override;
    void PurgeOutput() override;

    // False once a line change was answered with "not a serial line" (a pseudo-terminal).
    bool LinesSupported() const { return linesSupported_; }
    int Descriptor() const { return fd_; }

private:
    void ChangeLine(int line, bool set);
    void RequireOpen() const;
    // Waits until the output queue is empty or the deadline passed; the bytes still queued.
    std::size_t DrainUntil(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    SerialTimeouts timeouts_;
    bool linesSupported_ = true;
    bool pseudoTerminal_ = false;
    std::uint32_t baudRate_ = 9600;
};

}  // namespace brisquel::serial
