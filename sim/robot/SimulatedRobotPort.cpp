/*
 * Joins the serial port interface to a simulated controller in the same process, without a real
 * device. Written bytes go straight to the controller, and its replies queue in input_ until Read
 * takes them. Transfer times and timeouts pass on the given clock. The mutex covers the fault
 * switches and the counters, not the queue or the open state.
 */
#include "sim/robot/SimulatedRobotPort.h"

#include <cerrno>

#include "platform/serial/CSerialException.h"

namespace brisquel::sim {

using serial::CSerialException;

// An unplugged port throws before anything changes, so a failed open is not counted. Parity, stop
// bits and the like are ignored.
void SimulatedRobotPort::Open(const std::string& name, std::uint32_t baudRate, serial::SerialParity, int,
                              serial::SerialStopBits, serial::SerialFlowControl) {
    {
        std::lock_guard guard(mutex_);
        if (unplugged_) throw CSerialException(ENOENT);
        ++opens_;
    }
    name_ = name;
    baud_ = baudRate;
    open_ = true;
    input_.clear();
    controller_.SetLineSpeed(baudRate);
}

void SimulatedRobotPort::Close() {
    open_ = false;
    input_.clear();
}

// Takes and releases the mutex itself, so callers lock only after it returns.
void SimulatedRobotPort::RequireOpen() const {
    if (!open_) throw CSerialException(EBADF);
    std::lock_guard guard(mutex_);
    if (broken_) throw CSerialException(EIO);
}

void SimulatedRobotPort::Line() {
    RequireOpen();
    std::lock_guard guard(mutex_);
    ++lines_;
}

// The division rounds down: 100 bytes at 9600 baud take 104 ms, 11 bytes at 115200 take none.
void SimulatedRobotPort::Pass(std::size_t bytes) {
    // Ten bits a byte: 1 ms at 9600 baud, nothing measurable at 115200.
    const std::uint64_t ms = bytes * 10000ull / (baud_ ? baud_ : 9600);
    if (ms) clock_.SleepFor(std::chrono::milliseconds(ms));
}

std::size_t SimulatedRobotPort::Read(std::span<std::uint8_t> buffer) {
    RequireOpen();
    std::size_t got = 0;
    while (got < buffer.size()) {
        // Deferred answers are asked for only once the queue is empty, so they follow the bytes
        // already waiting.
        if (input_.empty()) {
            const auto more = controller_.Idle();
            input_.insert(input_.end(), more.begin(), more.end());
        }
        if (input_.empty()) {
            // The timeout counts the whole buffer, not what is still lacking: multiplier 2,
            // constant 100 and 10 bytes give 120 ms. It is waited once, then the short count is
            // returned.
            const std::uint64_t total =
                std::uint64_t{timeouts_.readMultiplier} * buffer.size() + timeouts_.readConstant;
            clock_.SleepFor(std::chrono::milliseconds(total));
            break;
        }
        buffer[got++] = input_.front();
        input_.pop_front();
    }
    Pass(got);
    return got;
}

std::size_t SimulatedRobotPort::Write(std::span<const std::uint8_t> bytes) {
    RequireOpen();
    Pass(bytes.size());
    const auto reply = controller_.Receive(bytes);
    input_.insert(input_.end(), reply.begin(), reply.end());
    return bytes.size();
}

// Deferred answers still held by the controller survive this.
void SimulatedRobotPort::PurgeInput() {
    RequireOpen();
    input_.clear();
}

// Affects later opens only; a port already open goes on working.
void SimulatedRobotPort::SetUnplugged(bool unplugged) {
    std::lock_guard guard(mutex_);
    unplugged_ = unplugged;
}

void SimulatedRobotPort::SetBroken(bool broken) {
    std::lock_guard guard(mutex_);
    broken_ = broken;
}

int SimulatedRobotPort::OpenCount() const {
    std::lock_guard guard(mutex_);
    return opens_;
}

int SimulatedRobotPort::LineChanges() const {
    std::lock_guard guard(mutex_);
    return lines_;
}

}  // namespace brisquel::sim
