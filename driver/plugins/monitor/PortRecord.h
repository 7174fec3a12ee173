#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "driver/plugins/monitor/StreamBoundary.h"

namespace brisquel::monitor {

// What reached a port's printer since the printer was last seen empty, so that a run taking
// the printer learns whether it may hold a print that is not the run's, and the prints that
// are under way as a run takes it.
//
// Every write the daemon puts on the port on someone's behalf is noted (Note): raw writes,
// transactions' packets, the session end of a read, command files, every job's document. A
// write is the run's when a run holds the printer and it is of the run (its process's
// requests, its labels' documents and their filters' packets); any other is the outside's.
// The daemon's own questions (the job status query below) are not noted: they print nothing.
//
// The printer is seen empty when it answers the job status query "done" (it holds no job: a
// printer holding a print waiting for a disc answers "still active"; the virtual printer
// does so from a print's end until a disc is printed with it or it is discarded), asked at a
// moment no print was under way, and no write was noted between the question and the answer
// (SeenEmpty with the Mark taken as the question was written). Until then, and from the
// start (nothing is known of what the printer holds before the daemon came), Outside()
// holds once anything not the run's may have reached it. From the start until the printer is
// first seen empty or a write of the outside's is noted, Unknown() holds as well: the record
// then says only that it does not know, not that anything was seen, and whoever must know
// asks the printer.
//
// A print under way is one admitted before a run took the printer (a raw write, transaction
// or read being written, a command file, a spooler job that is no label), held as a Print from
// its admission to its last byte. Quiet, asked as a run takes the printer, waits for those to
// end, and asks those still under way at its bound to stop: each checks Stopped between its
// commands and ends there, writing nothing more of itself.
//
// Raw writes (NoteRaw) are parsed as one command stream, the printer's own reading of them: a
// stream of them that stopped inside a command or inside a job (no job-end command since its
// last command) has left the printer waiting for more of it, and what comes next, a run's label
// included, would be read as that. While such a stream is open the printer is never taken as
// empty (its "done" speaks only of whole jobs), and a run taking the printer closes it
// (CloseRaw) as a job cut short is closed, so that the printer holds it as a job of its own;
// so does a document's data as it begins (MonitorPort::CloseRawBeforeData), which the printer
// would read as more of the stream. What else reaches the printer while the stream stands
// inside a command is read as part of that command, and followed as such (NoteBeside): the
// closing ends the command where the printer ends it, and never writes past it.
//
// Safe to use from several threads. Never calls out while it holds its lock.
class PortRecord {
public:
    enum class Whose { Run, Outside };

    // A print under way, from its admission to its last byte (or the end of its object).
    class Print {
    public:
        Print() = default;
        ~Print() { End(); }
        Print(Print&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
        Print& operator=(Print&& other) noexcept;
        Print(const Print&) = delete;
        Print& operator=(const Print&) = delete;

        // Whether a run taking the printer has asked the prints under way to stop.
        bool Stopped() const;
        // Its last byte is written: the run's wait for it ends. Nothing after the first.
        void End();
        bool Held() const { return record_ != nullptr; }

    private:
        friend class PortRecord;
        explicit Print(PortRecord* record) : record_(record) {}
        PortRecord* record_ = nullptr;
    };

    // A write reached the port.
    void Note(Whose whose);
    // A raw write's bytes reached the port (noted as a write as well).
    void NoteRaw(std::span<const std::uint8_t> bytes, Whose whose);
    // Bytes other than raw writes reached the port. While the raw writes stand inside a
    // command, the printer reads whatever comes as more of it (a status packet among its data
    // included): so does the record, so that what closes them ends that command and no more.
    void NoteBeside(std::span<const std::uint8_t> bytes);
    // Whether the raw writes left the printer inside a command or a job.
    bool RawOpen() const;
    // What closes an open raw-write stream: the rest of the command it stopped in (zeros),
    // the print's end and the job-end command; empty when none is open. The stream counts
    // closed from now: the caller writes the bytes (a write of the outside's, Note).
    std::vector<std::uint8_t> CloseRaw();
    // How many writes were noted so far: taken as the job status query is written.
    std::uint64_t Mark() const;
    // The printer answered the job status query "done": it is empty unless a write was noted
    // after `mark` or a print is under way. Whether it is now taken as empty.
    bool SeenEmpty(std::uint64_t mark);
    // Whether something not the run's may have reached the printer since it was last seen
    // empty (or ever, before it was first seen so).
    bool Outside() const;
    // Whether Outside() holds only because nothing is known yet: since the record began no write
    // of the outside's was noted and the printer was not seen empty.
    bool Unknown() const;
    // The claim socket's holds value: driver::kHoldsTells, with kHoldsOutside when Outside().
    std::uint32_t Holds() const;

    // A print admitted now.
    Print Begin();
    std::size_t UnderWay() const;
    // Waits up to `wait` for the prints under way to end; those still under way then are
    // asked to stop, and waited for up to `stopWait` more. driver::kHoldsWaitedForPrint when
    // prints were under way and all ended in `wait`, kHoldsStoppedPrint when some had to be
    // stopped, 0 when none was under way.
    std::uint32_t Quiet(std::chrono::milliseconds wait, std::chrono::milliseconds stopWait);

private:
    void EndPrint();
    bool RawOpenLocked() const { return raw_.InsideJob() || !raw_.Completion().empty(); }

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool outside_ = true;
    bool unknown_ = true;
    std::uint64_t writes_ = 0;
    std::size_t underWay_ = 0;
    bool stopping_ = false;
    StreamBoundary raw_;
};

}  // namespace brisquel::monitor
