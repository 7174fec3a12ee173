#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "platform/serial/SerialDevice.h"

namespace rondelinectrl {

// The robot byte link of one unit: single bytes to and from the robot controller, the
// acknowledgement bytes of its boot loader, the normal open (9600 baud) and the boot-loader
// handshake (115200 baud), and the reset pulse on the modem lines.
//
// Every failure of the port raises brisquel::serial::CSerialException; a byte that does not
// come within the read time-out raises with ETIMEDOUT. On a closed port RXbyte gives 0 and
// TXbyte does nothing; RXbyteChecked tells the closed port apart from a data byte 0.
//
// Not thread-safe: one unit's link is used by one thread at a time.
class CLoader {
public:
    static constexpr std::uint8_t kAck = 0xA5;
    static constexpr std::uint8_t kRoboReset = 0x35;
    static constexpr std::uint8_t kLoaderData = 0xAA;     // the loader asks for data
    static constexpr std::uint8_t kLoaderCommand = 0x55;  // the loader invites a command

    // Boot-loader identities: "QUBRIX " and "QUBRIXP".
    static constexpr int kLoaderPlain = 4;
    static constexpr int kLoaderP = 6;

    using Tracer = std::function<void(std::string_view)>;
    using Logger = std::function<void(std::string_view)>;

    // device: the port (termios, or an in-memory peer); clock: every pause of the link.
    // trace receives each operation's "CLoader::" name; log the event-log lines (no unit).
    CLoader(std::unique_ptr<brisquel::serial::SerialDevice> device, brisquel::Clock& clock, Tracer trace = {},
            Logger log = {});
    ~CLoader();
    CLoader(const CLoader&) = delete;
    CLoader& operator=(const CLoader&) = delete;

    bool IsOpen() const { return device_->IsOpen(); }
    bool EchoMode() const { return echo_; }
    brisquel::serial::SerialDevice& Device() { return *device_; }

    // 0 on a closed port; raises when no byte comes within the read time-out.
    std::uint8_t RXbyte();
    // The byte, or -1 on a closed port; raises like RXbyte.
    int RXbyteChecked();
    // Purges the input, writes the byte, and in echo mode reads and drops one echo byte (a
    // missing echo does not raise). Does nothing on a closed port.
    void TXbyte(std::uint8_t byte);
    // Waits for 0xAA (else raises code 1), then sends as TXbyte.
    void WTXbyte(std::uint8_t byte);
    // Waits for 0x55 (else raises code 2), then sends as TXbyte.
    void CMDTXbyte(std::uint8_t byte);

    void OpenRondeline(const std::string& portName, std::uint32_t baudRate, std::uint32_t readInterval,
                       std::uint32_t readMultiplier, std::uint32_t readConstant,
                       std::uint32_t writeMultiplier, std::uint32_t writeConstant, std::uint32_t pulseTime);
    // DTR and RTS up for the pulse time, then down for the pulse time: resets the controller.
    void ResetRondeline();
    // Sends ROBO_RESET (logging a missing 0xA5; serial failures swallowed) and closes.
    void CloseRondeline();
    // The boot-loader handshake at 115200 baud: 4 or 6 for the loader that answered (and
    // unitName set to "Rondeline"), 0 when none did. lineChoice 1 holds RTS and pulses DTR,
    // 0 the other way round. The port stays open either way.
    int BootRondeline(const std::string& portName, std::string* unitName, std::uint32_t readInterval,
                      std::uint32_t readMultiplier, std::uint32_t readConstant, std::uint32_t writeMultiplier,
                      std::uint32_t writeConstant, std::uint32_t pulseTime, int attempts, int lineChoice);

    const std::string& PortName() const { return portName_; }
    std::uint32_t BaudRate() const { return baudRate_; }

private:
    void Trace(std::string_view name) const;
    void OpenPort(const std::string& portName, std::uint32_t baudRate, std::uint32_t readInterval,
                  std::uint32_t readMultiplier, std::uint32_t readConstant, std::uint32_t writeMultiplier,
                  std::uint32_t writeConstant);
    void Wait(std::uint32_t ms);
    std::size_t ReadInto(std::uint8_t* buffer, std::size_t count);

    std::unique_ptr<brisquel::serial::SerialDevice> device_;
    brisquel::Clock& clock_;
    Tracer trace_;
    Logger log_;
    std::string portName_;
    std::uint32_t baudRate_ = 0;
    std::uint32_t readInterval_ = 0;
    std::uint32_t readMultiplier_ = 0;
    std::uint32_t readConstant_ = 0;
    std::uint32_t writeMultiplier_ = 0;
    std::uint32_t writeConstant_ = 0;
    std::uint32_t pulseTime_ = 0;
    bool echo_ = false;
};

}  // namespace rondelinectrl
