#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "common/Clock.h"
#include "platform/serial/SerialDevice.h"
#include "sim/robot/RobotController.h"

namespace brisquel::sim {

// A serial port whose far end is a RobotController in the same process: what the PC writes
// reaches the controller at once, its answers wait in an input queue. Time is the given
// clock's: every byte on the line takes its time at the line speed (about 1 ms at 9600
// baud), and a read that finds nothing waits out its total time-out on the clock, so a
// ManualClock runs the 500 ms time-outs instantly and deterministically.
//
// Open fails with ENOENT while the port is "unplugged". Modem lines are counted, not acted on.
class SimulatedRobotPort final : public serial::SerialDevice {
public:
    SimulatedRobotPort(RobotController& controller, Clock& clock) : controller_(controller), clock_(clock) {}

    bool IsOpen() const override { return open_; }
    void Open(const std::string& name, std::uint32_t baudRate, serial::SerialParity parity, int dataBits,
              serial::SerialStopBits stopBits, serial::SerialFlowControl flow) override;
    void Close() override;
    void SetTimeouts(const serial::SerialTimeouts& timeouts) override { timeouts_ = timeouts; }
    std::size_t Read(std::span<std::uint8_t> buffer) override;
    std::size_t Write(std::span<const std::uint8_t> bytes) override;
    void ClearError() override { RequireOpen(); }
    void SetDTR() override { Line(); }
    void ClearDTR() override { Line(); }
    void SetRTS() override { Line(); }
    void ClearRTS() override { Line(); }
    void PurgeInput() override;
    void PurgeOutput() override { RequireOpen(); }

    // While unplugged every Open fails (the port has vanished).
    void SetUnplugged(bool unplugged);
    // Every operation on the open port fails from now on (a broken line).
    void SetBroken(bool broken);
    int OpenCount() const;
    int LineChanges() const;
    std::uint32_t BaudRate() const { return baud_; }
    const std::string& Name() const { return name_; }

private:
    void RequireOpen() const;
    void Line();
    void Pass(std::size_t bytes);

    RobotController& controller_;
    Clock& clock_;
    serial::SerialTimeouts timeouts_;
    std::deque<std::uint8_t> input_;
    std::string name_;
    std::uint32_t baud_ = 0;
    bool open_ = false;
    mutable std::mutex mutex_;  // the flags a test changes from its own thread
    bool unplugged_ = false;
    bool broken_ = false;
    int opens_ = 0;
    int lines_ = 0;
};

}  // namespace brisquel::sim
