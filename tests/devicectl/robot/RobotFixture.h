/*
 * Gives robot tests a handler wired to a simulated controller, and a recorder for its callbacks.
 * SimUnit builds the chain from manual clock to controller, port and handler; calls go in through
 * the handler, and results are read from the controller, the log and the recorder. Recorder and
 * log each have their own mutex, as events may arrive from a worker thread.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/RobotWorkerFrame.h"
#include "devicectl/robot/CHandler.h"
#include "sim/robot/RobotController.h"
#include "sim/robot/SimulatedRobotPort.h"

namespace robottest {

struct Event {
    std::uint32_t kind;
    std::uint32_t code;
    std::uint32_t value;
    bool operator==(const Event&) const = default;
};

// A robot callback that records every event and answers through a script (default 1).
class Recorder {
public:
    using Answer = std::function<std::uint32_t(const Event&)>;

    std::uint32_t OnEvent(std::int32_t, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                          std::uintptr_t) {
        const Event event{kind, code, value};
        // The script is copied under the lock but called outside it, so it may itself call
        // Events() or SetAnswer() without deadlocking on the mutex. The event is stored first and
        // is already visible to the script.
        Answer answer;
        {
            std::lock_guard guard(mutex_);
            events_.push_back(event);
            answer = answer_;
        }
        return answer ? answer(event) : 1;
    }
    RobotCallbackRecord Record() { return rondelinectrl::MakeRobotCallback<&Recorder::OnEvent>(*this); }
    void SetAnswer(Answer answer) {
        std::lock_guard guard(mutex_);
        answer_ = std::move(answer);
    }
    std::vector<Event> Events() {
        std::lock_guard guard(mutex_);
        return events_;
    }
    // The events of one kind, in order.
    std::vector<Event> OfKind(std::uint32_t kind) {
        std::vector<Event> out;
        for (const auto& e : Events())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    std::vector<std::uint32_t> Kinds() {
        std::vector<std::uint32_t> out;
        for (const auto& e : Events()) out.push_back(e.kind);
        return out;
    }
    void Clear() {
        std::lock_guard guard(mutex_);
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
    Answer answer_;
};

// A handler on a simulated controller with a manual clock; trace off, event log recorded.
struct SimUnit {
    // The order of these members matters: the controller is built on the clock and the frame on
    // the lock, and the log outlives the handler that writes to it.
    brisquel::ManualClock clock;
    brisquel::sim::RobotController robot{clock};
    brisquel::sim::SimulatedRobotPort* port = nullptr;
    std::recursive_mutex lock;
    rondelinectrl::RobotWorkerFrame frame{lock, 0};
    std::mutex logMutex;
    std::vector<std::string> log;
    std::unique_ptr<rondelinectrl::CHandler> handler;
    Recorder recorder;

    explicit SimUnit(rondelinectrl::HandlerServices services = {}) {
        auto device = std::make_unique<brisquel::sim::SimulatedRobotPort>(robot, clock);
        // Borrowed: the handler takes ownership below, so the pointer is good only while the
        // handler keeps the port.
        port = device.get();
        // Clock, trace and log replace whatever the caller passed; other services, such as the
        // images, are kept.
        services.clock = &clock;
        services.trace = [](std::string_view) {};
        services.log = [this](std::string_view text) {
            std::lock_guard guard(logMutex);
            log.emplace_back(text);
        };
        handler = std::make_unique<rondelinectrl::CHandler>(frame, std::move(device), std::move(services));
        handler->InitHandler(0);
        handler->SetDevicePath("/dev/ttyUSB-sim");
    }
    // Waits before any member is destroyed, since a running worker could still use the handler or
    // the recorder.
    ~SimUnit() { frame.WaitForWorker(); }

    std::vector<std::string> Log() {
        std::lock_guard guard(logMutex);
        return log;
    }
    // Connects and installs the recorder.
    void Connect() {
        // The callback is set after connecting and the received bytes are cleared last, so a test
        // sees neither events nor commands from the connect itself.
        std::uint32_t version = 0;
        handler->ConnectRondeline(&version);
        handler->SetCallback(recorder.Record(), 7);
        robot.ClearReceived();
    }
    // The command bytes the controller received, without the status polls.
    std::vector<std::uint8_t> Commands() {
        std::vector<std::uint8_t> out;
        for (auto byte : robot.ReceivedCommands())
            if (byte != 0xEF) out.push_back(byte);
        return out;
    }
};

}  // namespace robottest
