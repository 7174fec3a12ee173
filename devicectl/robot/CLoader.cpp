/*
 * Carries single bytes between the host and a robot controller over one serial port, with its
 * pauses taken from the injected clock. A link begins with OpenRondeline or BootRondeline, which
 * both go through OpenPort; bytes then pass through TXbyte and the RXbyte pair, and CloseRondeline
 * ends it. WTXbyte and CMDTXbyte first wait for a prompt byte, then send. The echo_ flag, set
 * during the boot handshake and cleared by each open, makes later TXbyte calls take one byte off
 * the line after writing.
 */
#include "devicectl/robot/CLoader.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/serial/CSerialException.h"

namespace rondelinectrl {

using brisquel::serial::CSerialException;
using brisquel::serial::SerialFlowControl;
using brisquel::serial::SerialParity;
using brisquel::serial::SerialStopBits;

CLoader::CLoader(std::unique_ptr<brisquel::serial::SerialDevice> device, brisquel::Clock& clock, Tracer trace,
                 Logger log)
    : device_(std::move(device)), clock_(clock), trace_(std::move(trace)), log_(std::move(log)) {}

// CloseRondeline can still raise, for instance from the logger or from Close itself, and an
// exception leaving a destructor ends the program, so everything is swallowed here.
CLoader::~CLoader() {
    try {
        CloseRondeline();
    } catch (...) {
    }
}

void CLoader::Trace(std::string_view name) const {
    if (trace_) trace_(name);
}

void CLoader::Wait(std::uint32_t ms) {
    clock_.SleepFor(std::chrono::milliseconds(ms));
}

std::uint8_t CLoader::RXbyte() {
    const int byte = RXbyteChecked();
    return byte < 0 ? 0 : static_cast<std::uint8_t>(byte);
}

int CLoader::RXbyteChecked() {
    Trace("CLoader::RXbyte");
    if (!device_->IsOpen()) return -1;
    std::uint8_t byte = 0;
    if (device_->Read({&byte, 1}) != 1) throw CSerialException(ETIMEDOUT);
    return byte;
}

void CLoader::TXbyte(std::uint8_t byte) {
    Trace("CLoader::TXbyte");
    if (!device_->IsOpen()) return;
    // Bytes received but not yet read are dropped, so the next read sees what came after this
    // point; a reply still wanted must be fetched before sending again.
    device_->PurgeInput();
    if (device_->Write({&byte, 1}) != 1) throw CSerialException(EIO);
    if (echo_) {
        std::uint8_t echo = 0;
        device_->Read({&echo, 1});
    }
}

void CLoader::WTXbyte(std::uint8_t byte) {
    Trace("CLoader::WTXbyte");
    // The prompt is read before TXbyte, whose purge would discard it. On a closed port RXbyte
    // gives 0, so this raises code 1 instead of doing nothing.
    if (RXbyte() != kLoaderData) throw CSerialException(1);
    TXbyte(byte);
}

void CLoader::CMDTXbyte(std::uint8_t byte) {
    Trace("CLoader::CMDTXbyte");
    if (RXbyte() != kLoaderCommand) throw CSerialException(2);
    TXbyte(byte);
}

void CLoader::OpenPort(const std::string& portName, std::uint32_t baudRate, std::uint32_t readInterval,
                       std::uint32_t readMultiplier, std::uint32_t readConstant,
                       std::uint32_t writeMultiplier, std::uint32_t writeConstant) {
    if (device_->IsOpen()) device_->Close();
    // The settings are stored before the port opens, so PortName and BaudRate give the requested
    // values even when Open raises.
    portName_ = portName;
    baudRate_ = baudRate;
    readInterval_ = readInterval;
    readMultiplier_ = readMultiplier;
    readConstant_ = readConstant;
    writeMultiplier_ = writeMultiplier;
    writeConstant_ = writeConstant;
    echo_ = false;
    device_->Open(portName, baudRate, SerialParity::None, 8, SerialStopBits::One, SerialFlowControl::None);
    device_->SetTimeouts({readInterval, readMultiplier, readConstant, writeMultiplier, writeConstant});
}

void CLoader::OpenRondeline(const std::string& portName, std::uint32_t baudRate, std::uint32_t readInterval,
                            std::uint32_t readMultiplier, std::uint32_t readConstant,
                            std::uint32_t writeMultiplier, std::uint32_t writeConstant,
                            std::uint32_t pulseTime) {
    Trace("CLoader::OpenRondeline");
    pulseTime_ = pulseTime;
    OpenPort(portName, baudRate, readInterval, readMultiplier, readConstant, writeMultiplier, writeConstant);
}

void CLoader::ResetRondeline() {
    Trace("CLoader::ResetRondeline");
    if (!device_->IsOpen()) return;
    device_->SetDTR();
    device_->SetRTS();
    // pulseTime_ is the value from the last open or boot, and the call blocks for twice that long:
    // 50 gives 100 ms.
    Wait(pulseTime_);
    device_->ClearDTR();
    device_->ClearRTS();
    Wait(pulseTime_);
}

void CLoader::CloseRondeline() {
    Trace("CLoader::CloseRondeline");
    if (!device_->IsOpen()) return;
    try {
        TXbyte(kRoboReset);
        if (RXbyte() != kAck && log_) log_("Unit did not acknowledge ROBO_RESET!");
    } catch (const CSerialException&) {
        // The controller may already be gone; the port is closed all the same.
    }
    device_->Close();
}

std::size_t CLoader::ReadInto(std::uint8_t* buffer, std::size_t count) {
    return count == 0 ? 0 : device_->Read({buffer, count});
}

int CLoader::BootRondeline(const std::string& portName, std::string* unitName, std::uint32_t readInterval,
                           std::uint32_t readMultiplier, std::uint32_t readConstant,
                           std::uint32_t writeMultiplier, std::uint32_t writeConstant,
                           std::uint32_t pulseTime, int attempts, int lineChoice) {
    Trace("CLoader::BootRondeline");
    pulseTime_ = pulseTime;
    OpenPort(portName, 115200, readInterval, readMultiplier, readConstant, writeMultiplier, writeConstant);
    auto& port = *device_;
    // Any lineChoice other than 1 takes the way that holds DTR.
    const bool holdRts = lineChoice == 1;
    if (holdRts)
        port.SetRTS();
    else
        port.SetDTR();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (holdRts) {
            port.SetDTR();
            Wait(pulseTime);
            port.ClearDTR();
        } else {
            port.SetRTS();
            Wait(pulseTime);
            port.ClearRTS();
        }
        Wait(pulseTime);
        TXbyte(kLoaderData);
        TXbyte(kLoaderCommand);
        std::array<std::uint8_t, 9> reply{};
        std::size_t got = ReadInto(reply.data(), 7);
        if (got > 0) {
            // The reply may arrive in pieces: after 3 bytes the code waits once and asks for the
            // other 4.
            if (got < 7) {
                Wait(readConstant);
                got += ReadInto(reply.data() + got, 7 - got);
            }
            std::size_t start = 0;
            // When the line echoes, the first seven bytes are AA 55 and only five of the identity,
            // so two more are fetched and the identity starts at index 2. Without echo it starts
            // at 0 and seven bytes suffice.
            if (got >= 2 && reply[0] == kLoaderData && reply[1] == kLoaderCommand) {
                echo_ = true;
                if (got < 9) got += ReadInto(reply.data() + got, 9 - got);
                if (got < 9) {
                    Wait(readConstant);
                    got += ReadInto(reply.data() + got, 9 - got);
                }
                start = 2;
            }
            if (got >= start + 7) {
                const std::string_view identity(reinterpret_cast<const char*>(reply.data() + start), 7);
                if (identity == "QUBRIX " || identity == "QUBRIXP") {
                    if (unitName) *unitName = "Rondeline";
                    return identity == "QUBRIXP" ? kLoaderP : kLoaderPlain;
                }
            }
        }
        // Leftovers of a failed attempt must not be taken for the next reply.
        port.PurgeInput();
        port.PurgeOutput();
        port.ClearError();
    }
    // No loader was recognised, or attempts was below 1: both lines get one pulse, as in
    // ResetRondeline, and unitName stays untouched.
    port.SetRTS();
    port.SetDTR();
    Wait(pulseTime);
    port.ClearRTS();
    port.ClearDTR();
    return 0;
}

}  // namespace rondelinectrl
