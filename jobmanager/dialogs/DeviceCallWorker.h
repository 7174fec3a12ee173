#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace brisquel::ui {
class GuiBridge;
}

namespace brisquel::dialogs {

// Runs a dialog's device calls off the GUI thread: a call into the device library can hold
// its caller for many seconds (a unit that lost its link), and the dialog must keep painting
// and answering the library's callbacks meanwhile. One call at a time: while it runs the
// dialog shows itself busy (`onBusy(true)`), and when it returns `done` runs on the GUI thread
// and the dialog is told it is free again (`onBusy(false)`).
//
// Made, used and destroyed on the GUI thread. A dialog must not end while Busy(): the
// destructor waits for a running call to return.
class DeviceCallWorker {
public:
    DeviceCallWorker(ui::GuiBridge& bridge, std::function<void(bool busy)> onBusy);
    ~DeviceCallWorker();
    DeviceCallWorker(const DeviceCallWorker&) = delete;
    DeviceCallWorker& operator=(const DeviceCallWorker&) = delete;

    // Starts `call` on the worker; false (and nothing runs) while another call runs.
    bool Run(std::function<void()> call, std::function<void()> done);
    bool Busy() const { return busy_; }

private:
    ui::GuiBridge& bridge_;
    std::function<void(bool)> onBusy_;
    bool busy_ = false;  // GUI thread only
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::thread thread_;
};

}  // namespace brisquel::dialogs
