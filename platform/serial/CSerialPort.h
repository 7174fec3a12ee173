#pragma once

#include <cstdint>
#include <string>

#include "platform/serial/SerialDevice.h"

namespace brisquel::serial {

// A serial port over termios: raw mode, exclusive (TIOCEXCL), reads bounded by the total
// time-outs through a poll() loop with a deadline (never VMIN/VTIME, so a read waits at most
// its total time-out however the bytes trickle in). Modem lines by TIOCMBIS/TIOCMBIC; a port
// that has none (a pseudo-terminal answers ENOTTY) is taken as "lines unsupported" and the
// pulse is skipped. Writes return once the bytes are sent (tcdrain), like the synchronous
// writes the robot protocol was made for. Every failing system call raises CSerialException
// with its errno.
class CSerialPort final : public SerialDevice {
public:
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

    int fd_ = -1;
    SerialTimeouts timeouts_;
    bool linesSupported_ = true;
    bool pseudoTerminal_ = false;
};

}  // namespace brisquel::serial
