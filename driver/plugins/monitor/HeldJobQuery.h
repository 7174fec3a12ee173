#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PortRecord.h"

namespace brisquel::monitor {

// Whether a port's printer holds a job: a print it was sent waits there for a disc. The
// printer is asked the job status query in a document of questions of its own, and only its
// "done" says it holds none (PortRecord::SeenEmpty is told so); no answer, or one that is not
// the job status, is taken as holding one. Nothing of the question is printed, and it is no
// write of anyone's (PortRecord notes none).
//
// Asked before a command file (the caller holds the port's claim bit: Ask) and, on a thread of
// its own, when a run asks what the printer holds or takes the printer (AskAfresh): the answer
// reaches the record as soon as it comes, and those who wait for it hear once the question's
// document has ended, its closing packets written. Thread-safe.
class HeldJobQuery {
public:
    // How long the printer has to answer, and how many packets that are not the answer are
    // passed over: as long as any question's answer is waited for, so that a printer slow to
    // answer on a busy machine is not taken as empty.
    static constexpr std::chrono::milliseconds kAnswerWait{10000};
    static constexpr int kLooks = 4;

    // `record`: told when the printer answers it holds no job; nullptr: nobody is.
    HeldJobQuery(LanguageMonitor& monitor, std::string portName, PortRecord* record)
        : monitor_(monitor), portName_(std::move(portName)), record_(record) {}
    ~HeldJobQuery() { Stop(); }
    HeldJobQuery(const HeldJobQuery&) = delete;
    HeldJobQuery& operator=(const HeldJobQuery&) = delete;

    // Whether the printer holds a job, asked now; the caller holds the port's claim bit, which
    // the question's document releases as it ends.
    bool Ask(MonitorPort& port, const std::string& printer);
    // Asks the printer on a thread of its own, unless a question is on its way already, once
    // the port is free (a document on it now keeps the question off: the record answers); waits
    // up to `wait` for the question to end. True when it ended meanwhile, its document too: the
    // record then holds the printer's answer, if one came.
    bool AskAfresh(std::chrono::milliseconds wait);
    // Waits for a question on its way to end.
    void Stop();

private:
    void AskThread();

    LanguageMonitor& monitor_;
    const std::string portName_;
    PortRecord* const record_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::uint64_t answers_ = 0;  // answers had, or questions given up
    bool asking_ = false;
    std::thread thread_;
};

}  // namespace brisquel::monitor
