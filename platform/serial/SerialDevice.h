#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brisquel::serial {

enum class SerialParity { Even = 0, Mark = 1, None = 2, Odd = 3, Space = 4 };
enum class SerialStopBits { One = 0, OneAndHalf = 1, Two = 2 };
enum class SerialFlowControl {
    None = 0,
    CtsRts = 1,
    CtsRtsOff = 2,
    CtsDtr = 3,
    DsrRts = 4,
    DsrDtr = 5,
    XonXoff = 6
};

// Total time-outs in milliseconds, as a port of the original platform knows them. A read of
// n bytes returns when n bytes came or after readMultiplier * n + readConstant ms in total;
// when both are 0 it waits without limit. A non-zero readInterval also ends a read once bytes
// came and the line then stays quiet that long. Writes likewise with the write values.
struct SerialTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readMultiplier = 0;
    std::uint32_t readConstant = 0;
    std::uint32_t writeMultiplier = 0;
    std::uint32_t writeConstant = 0;
};

// One serial port: the termios port (CSerialPort) or an in-memory peer for tests. Every
// operation on an open port raises CSerialException when it fails. Not thread-safe: one
// thread uses a port at a time.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    virtual bool IsOpen() const = 0;
    // Opens the named port for reading and writing, exclusively, raw, with these settings.
    virtual void Open(const std::string& name, std::uint32_t baudRate, SerialParity parity, int dataBits,
                      SerialStopBits stopBits, SerialFlowControl flow) = 0;
    // Closes an open port; does nothing on a closed one.
    virtual void Close() = 0;
    virtual void SetTimeouts(const SerialTimeouts& timeouts) = 0;
    // The bytes read within the read time-outs: fewer than asked (or 0) when they ran out.
    virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
    // The bytes written within the write time-outs.
    virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
    // Clears the port's error state (break, framing, overrun).
    virtual void ClearError() = 0;
    // Modem lines. A port without them (a pseudo-terminal) ignores these.
    virtual void SetDTR() = 0;
    virtual void ClearDTR() = 0;
    virtual void SetRTS() = 0;
    virtual void ClearRTS() = 0;
    // Drops what waits in the input or output buffer.
    virtual void PurgeInput() = 0;
    virtual void PurgeOutput() = 0;
};

}  // namespace brisquel::serial
