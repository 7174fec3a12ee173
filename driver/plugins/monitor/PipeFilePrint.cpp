// The pipe server's command files (request 1002) and the question whether one would be taken
// now (request 1016): see PipeServer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <system_error>
#include <thread>

#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "driver/plugins/monitor/PipeServerParts.h"
#include "driver/plugins/monitor/PortRules.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using driver::PipeReply;
using namespace pipeparts;

constexpr std::chrono::milliseconds kAfterFailedWrite = 250ms;
constexpr std::chrono::milliseconds kDialogStep = 250ms;
constexpr std::chrono::milliseconds kAfterPiece = 50ms;
constexpr std::chrono::milliseconds kClaimSettle = 2000ms;
constexpr std::chrono::milliseconds kClaimSettleStep = 50ms;

// The reasons a file print is refused, one log line per user and reason in an interval.
constexpr std::string_view kHoldsJob = "the printer holds a job";
constexpr std::string_view kFileTooLarge = "the file is larger than a maintenance print";
constexpr std::string_view kNotReadable = "no file open for reading came with it";
constexpr std::string_view kJobWaits = "a spooler job waits for the port";
constexpr std::string_view kTurnTaken = "its last print kept others from the port, whose turn it is";

// Whether the descriptor lets its holder read: one opened only for writing, or only to name
// its file (O_PATH), gives its client no right to the file's bytes, so nothing about the file
// is looked at for him.
bool OpenForReading(const ipc::UniqueFd& file) {
    if (!file.valid()) return false;
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || (flags & O_PATH) != 0) return false;
    return (flags & O_ACCMODE) == O_RDONLY || (flags & O_ACCMODE) == O_RDWR;
}

// A file to print is a regular file opened for reading: anything else (a pipe, a socket, a
// device) could keep the print thread waiting for ever.
bool ReadableFile(const ipc::UniqueFd& file) {
    if (!OpenForReading(file)) return false;
    struct stat info {};
    return ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
}

// The size of an open regular file (a sparse one's too: what reading it gives); nothing for
// anything else.
std::optional<std::uint64_t> RegularFileSize(const ipc::UniqueFd& file) {
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// The claim for a file print. Outside a document the claim is held only for a moment (the
// reader's last read after a document's end, a single write): that is waited out, within
// kClaimSettle, so the print does not answer busy one moment and print the next. A document
// that holds the port (a status thread runs for it) makes the print busy at once.
bool TakeClaimForPrint(MonitorPort& port) {
    for (int step = 0; step * kClaimSettleStep.count() < kClaimSettle.count(); ++step) {
        if (TakeClaim(port)) return true;
        if (port.Session().StatusThreadRunning() || port.Session().Closing()) return false;
        port.Session().Pause(kClaimSettleStep);
    }
    return TakeClaim(port);
}

}  // namespace

PipeServer::Reply PipeServer::PrintCheck(const driver::PipeRequest& request) {
    // What a file print asked now would be refused for as the printer's being busy, without a
    // word to the port or the printer and without a line in the log: a run that holds the
    // printer, a job's data on its way or its document open on the port, a spooler job
    // waiting for it, another file print, or a printer that said a moment ago that it holds a
    // job.
    const auto port = monitor_.Find(portName_);
    if (!port) return Answer(driver::kPipeFailed);
    // The answer is about the port's own queue: one about another printer would say nothing
    // of whether that printer takes a file.
    if (!request.printerName.empty() && request.printerName != port->PrinterName())
        return Answer(driver::kPipeFailed);
    if (options_.claim != nullptr && options_.claim->Standing()) return Answer(driver::kPipeBusy);
    if (port->Session().JobDataFlowing() || port->JobsWaiting() > 0 || printRunning_)
        return Answer(driver::kPipeBusy);
    {
        std::lock_guard lock(port->ClaimLock());
        if ((port->ClaimBitsLocked() & MonitorPort::kClaimDocument) != 0) return Answer(driver::kPipeBusy);
    }
    const std::uint64_t heldSeen = heldJobSeenMs_;
    if (heldSeen != 0 &&
        port->Session().clock().NowMs() - heldSeen < static_cast<std::uint64_t>(kHeldJobRecall.count()))
        return Answer(driver::kPipeBusy);
    return Answer(driver::kPipeAccepted);
}

PipeServer::Reply PipeServer::RefuseHeldJob(const std::optional<ipc::PeerCredentials>& peer) {
    LogRefusal(peer, kHoldsJob, "refused a file print of " + UidText(peer) + ": " + std::string(kHoldsJob));
    return Answer(driver::kPipeBusy);
}

PipeServer::Reply PipeServer::PrintFile(const driver::PipeRequest& request, ipc::UniqueFd file,
                                        const std::optional<ipc::PeerCredentials>& peer,
                                        std::optional<ipc::SeqPacketSocket>* client) {
    if (request.bare) return Answer(driver::kPipeAccepted);
    const auto port = monitor_.Find(portName_);
    if (!port) return Answer(driver::kPipeFailed);
    if (!OpenForReading(file)) {
        LogRefusal(peer, kNotReadable,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kNotReadable));
        return Answer(driver::kPipeFailed);
    }
    // A file past the size bound is no maintenance print: refused before the port is touched.
    const std::optional<std::uint64_t> size = RegularFileSize(file);
    if (size && *size > printBounds_.maxBytes) {
        LogRefusal(peer, kFileTooLarge,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kFileTooLarge) + " (" +
                       std::to_string(*size) + " bytes, at most " + std::to_string(printBounds_.maxBytes) +
                       ")");
        return Answer(driver::kPipeFailed);
    }
    // The printer said a moment ago that it holds a job: that answer stands, and costs the
    // port nothing.
    const std::uint64_t heldSeen = heldJobSeenMs_;
    if (heldSeen != 0 &&
        port->Session().clock().NowMs() - heldSeen < static_cast<std::uint64_t>(kHeldJobRecall.count()))
        return RefuseHeldJob(peer);
    // The port serves in turn: a spooler job waiting for it goes first, and a user whose last
    // print kept others from the port lets them have it for a while (PrintTurns).
    if (port->JobsWaiting() > 0) {
        LogRefusal(peer, kJobWaits,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kJobWaits));
        return Answer(driver::kPipeBusy);
    }
    if (const std::uint64_t wait = turns_.WaitOf(UidOf(peer), port->Session().clock().NowMs()); wait > 0) {
        LogRefusal(peer, kTurnTaken,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kTurnTaken) + " (" +
                       std::to_string((wait + 999) / 1000) + " s more)");
        return Answer(driver::kPipeBusy);
    }
    // A print under way from here on: a run that takes the printer meanwhile waits for it, or
    // has it stopped.
    PortRecord::Print print = BeginPrint();
    if (!TakeClaimForPrint(*port)) return BusyDuringPrint(peer);
    // The file is the one the client opened with its own rights and passed along; the daemon
    // never opens a path it was given.
    if (!ReadableFile(file) || printRunning_) {
        ReleaseClaim(*port);
        return Answer(driver::kPipeFailed);
    }
    const std::string printer = request.printerName.empty() ? port->PrinterName() : request.printerName;
    // A job the printer holds waits there for its disc, and the printer prints its jobs in the
    // order they came: a maintenance page sent now would be printed on that job's disc in
    // place of its label. The page is refused as the printer's being busy, as often as asked,
    // until the printer holds nothing. The question ends its own document, so the claim is
    // taken again for the print; no job starts on the port in between (a job's start takes
    // the start lock), so nothing can come between the answer and the print.
    std::unique_lock starting(port->StartLock());
    if (heldJobs_.Ask(*port, printer)) {
        heldJobSeenMs_ = std::max<std::uint64_t>(port->Session().clock().NowMs(), 1);
        return RefuseHeldJob(peer);
    }
    // A run took the printer while the printer was asked: not a byte of the file goes.
    if (print.Stopped() || (options_.claim != nullptr && options_.claim->Standing())) {
        LogRefusal(peer, kRunHoldsPrinter,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kRunHoldsPrinter));
        return Answer(driver::kPipeBusy);
    }
    if (!TakeClaimForPrint(*port)) return Answer(driver::kPipeBusy);
    if (!monitor_.OpenJobOnPort(*port, printer, 0, request.path, false)) {
        ReleaseClaim(*port);
        return Answer(driver::kPipeFailed);
    }
    NoteOnPort(0, PortRecord::Whose::Outside);  // the command file's own document
    starting.unlock();
    // A client that hung up while the printer was asked and woken (the user cancelled the
    // wait) has the file print go undone: its job ends before a byte of the file is written,
    // so the printer holds nothing of it.
    if (client != nullptr && *client && PortQueue::ClientGone(**client)) {
        std::fprintf(stderr,
                     "qovaslm: %s: the client of a file print left before it printed: nothing printed\n",
                     portName_.c_str());
        port->KeepTail(kJobEndCommand);
        monitor_.EndDocPort(portName_);
        return std::nullopt;
    }

    std::lock_guard lock(printMutex_);
    if (printThread_.joinable()) printThread_.join();  // the last one has ended
    printRunning_ = true;
    // The print's data flows from its start: a request served after this answer must not put
    // its packet into the file's stream before the thread's first write.
    port->Session().SetJobDataFlowing(true);
    std::promise<void> started;
    auto running = started.get_future();
    const uid_t uid = UidOf(peer);
    turns_.Started(uid, port->Session().clock().NowMs());
    try {
        printThread_ = std::thread([this, file = std::move(file), port, started = std::move(started), uid,
                                    bytes = size.value_or(0), print = std::move(print)]() mutable {
            started.set_value();
            PrintFileThread(std::move(file), port, uid, bytes, std::move(print));
        });
    } catch (const std::system_error&) {
        // Out of threads: the job just opened ends at once, and the daemon goes on.
        printRunning_ = false;
        turns_.Ended(port->Session().clock().NowMs());
        port->Session().SetJobDataFlowing(false);
        std::fprintf(stderr, "qovaslm: %s: no thread could be started to print a file\n", portName_.c_str());
        monitor_.EndDocPort(portName_);  // releases the claim
        return Answer(driver::kPipeFailed);
    }
    if (running.wait_for(kPrintFileStartLimit) != std::future_status::ready)
        return Answer(driver::kPipeFailed);
    return Answer(driver::kPipeAccepted);
}

void PipeServer::PrintFileThread(ipc::UniqueFd file, std::shared_ptr<MonitorPort> port, uid_t uid,
                                 std::uint64_t size, PortRecord::Print print) {
    BidiSession& session = port->Session();
    Clock& clock = session.clock();
    const std::uint64_t startMs = clock.NowMs();
    const auto timeBound = printBounds_.TimeFor(size);
    const auto boundMs = static_cast<std::uint64_t>(timeBound.count());
    const std::string who = "a file print of uid " + std::to_string(static_cast<long long>(uid));
    std::fprintf(stderr, "qovaslm: %s: %s started: %llu bytes, for at most %lld s\n", portName_.c_str(),
                 who.c_str(), static_cast<unsigned long long>(size),
                 static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(timeBound).count()));
    answersKept_.Take();
    // What the printer says of its state now, so the system's own questions have an answer
    // while this print holds the port.
    const driver::BidiPacket stateQuestion = driver::GetItemPacket(driver::items::kPrinterState);
    if (driver::BidiPacket state; session.Exchange(stateQuestion, &state))
        answers_.Keep(stateQuestion.bytes(), state.bytes(), clock.NowMs());
    session.Exchange(driver::JobStartPacket(true), nullptr);
    const std::uint32_t jobId = port->JobId();
    const auto overTime = [&] { return clock.NowMs() - startMs >= boundMs; };
    const auto ending = [&] { return stop_ || session.Closing() || session.JobCancelled(jobId); };
    // A run took the printer while this print ran, and its wait for the print is over: the
    // print ends between commands, the one it is in completed.
    const auto stopped = [&] { return print.Stopped(); };
    auto leaving = [&] { return ending() || overTime() || stopped(); };

    std::uint64_t sent = 0;  // to the printer
    // Writes `bytes` at the print's pace until they are written or `until` holds; how many went.
    const auto send = [&](std::span<const std::uint8_t> bytes, const auto& until) {
        std::size_t done = 0;
        while (done < bytes.size() && !until() && !session.PortGone()) {
            while (session.DialogOpen() && !until()) session.Pause(kDialogStep);
            std::size_t written = 0;
            const bool ok = monitor_.WritePort(portName_, bytes.subspan(done), &written);
            if (written > 0) NoteOnPort(0, PortRecord::Whose::Outside);
            done += written;
            if (!ok) session.Pause(kAfterFailedWrite);
        }
        sent += done;
        return done;
    };
    // What the print may still send: within the size bound, and as much as the port takes at
    // the bound's pace in the time left. No command goes that would end past it, so that a
    // command cut short is always completed within the bounds.
    const auto room = [&] {
        const std::uint64_t bySize = printBounds_.maxBytes - std::min(sent, printBounds_.maxBytes);
        const std::uint64_t elapsed = clock.NowMs() - startMs;
        const std::uint64_t byTime =
            (boundMs - std::min(elapsed, boundMs)) * printBounds_.bytesPerSecond / 1000;
        return std::min(bySize, byTime);
    };

    std::vector<std::uint8_t> piece(kPrintPieceBytes);
    std::vector<std::uint8_t> held;  // read and not sent: a command whose head is not whole yet
    bool first = true;
    bool tooLarge = false;
    bool tooLong = false;
    bool readFailed = false;
    bool whole = false;
    std::uint64_t fromFile = 0;  // read of the file
    while (!leaving()) {
        const ssize_t got = ::read(file.get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        readFailed = got < 0;
        whole = got == 0;
        if (got <= 0) break;  // the end of the file, or a read failure
        // A file that grew past the size bound since it was asked: nothing of it goes past.
        fromFile += static_cast<std::uint64_t>(got);
        if (fromFile > printBounds_.maxBytes) {
            tooLarge = true;
            break;
        }
        held.insert(held.end(), piece.begin(), piece.begin() + got);
        const StreamBoundary::Fit fit = session.Boundary().Fitting(held, room());
        const std::size_t done = send(std::span<const std::uint8_t>(held).first(fit.bytes), leaving);
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
        if (fit.tooLong) {
            tooLong = true;
            break;
        }
        session.Pause(kAfterPiece);
        if (first) session.Pause(kAfterPiece);
        first = false;
    }
    // Why it ends, looked at before the document's end takes its own time.
    const char* end = tooLong                       ? "a command in it would run past the print's bounds"
                      : whole && !held.empty()      ? "the file ended inside a command, which was left out"
                      : whole                       ? "the whole file was sent"
                      : tooLarge                    ? "the file grew past the size bound"
                      : readFailed                  ? "the file could not be read"
                      : stop_ || session.Closing()  ? "the daemon stopped"
                      : session.JobCancelled(jobId) ? "the printer cancelled it"
                      : stopped()                   ? "a disc run took the printer: stopped between commands"
                      : overTime()                  ? "it ran past its time bound"
                                                    : "it was ended";
    // A command the file cut short is completed here, at the print's pace: it fit the bounds
    // when it began. A printer that takes nothing until the bound has the rest sent at the
    // document's end, as any job cut short.
    const std::vector<std::uint8_t> completion = session.Boundary().Completion();
    std::size_t completed = 0;
    if (!ending()) completed = stopped() ? send(completion, ending) : send(completion, leaving);
    const std::uint64_t sendingMs = clock.NowMs() - startMs;
    file = {};
    // Releases the claim; the print's last byte is written once the document's flush is.
    monitor_.EndDocPort(portName_, [&print] { print.End(); });
    session.SetJobDataFlowing(false);
    std::string more;
    if (completed > 0) more += ", " + std::to_string(completed) + " of them completing a command";
    // The replies have no place for an answer's age: the log tells it, once a print.
    if (const auto [answered, oldestMs] = answersKept_.Take(); answered > 0)
        more += "; " + std::to_string(answered) +
                " question(s) answered with the printer's answers read at most " + std::to_string(oldestMs) +
                " ms before";
    std::fprintf(stderr, "qovaslm: %s: %s ended: %s (%llu bytes sent in %llu ms%s)\n", portName_.c_str(),
                 who.c_str(), end, static_cast<unsigned long long>(sent),
                 static_cast<unsigned long long>(sendingMs), more.c_str());
    turns_.Ended(clock.NowMs());
    printRunning_ = false;
}

}  // namespace brisquel::monitor
