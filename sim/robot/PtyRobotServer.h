#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "sim/robot/RobotController.h"

namespace brisquel::sim {

// Serves a RobotController on a pseudo-terminal: the PC side opens SlavePath() as its serial
// port. The line speed that the PC sets on its side picks the protocol (9600: commands,
// 115200: boot loader). The server keeps its own descriptor of the slave side open, so the
// line survives the PC closing and reopening it.
//
// Start() runs the server on a thread of its own; Stop() (or destruction) ends it.
class PtyRobotServer {
public:
    explicit PtyRobotServer(RobotController& controller);
    ~PtyRobotServer();
    PtyRobotServer(const PtyRobotServer&) = delete;
    PtyRobotServer& operator=(const PtyRobotServer&) = delete;

    // Makes the pseudo-terminal; false (with errno set) when the system has none to give.
    bool Open();
    const std::string& SlavePath() const { return slavePath_; }

    void Start();
    void Stop();
    // Serves until Stop() or until stopFlag becomes true (the program's signal handler).
    void Run(const std::atomic<bool>& stopFlag);

private:
    void Serve(const std::atomic<bool>& stopFlag);
    std::uint32_t LineSpeed() const;
    bool WriteAll(const std::vector<std::uint8_t>& bytes);
    std::size_t PendingForPc() const;

    RobotController& controller_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace brisquel::sim
