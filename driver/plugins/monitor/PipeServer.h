#pragma once

#include <sys/types.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/monitor/HeldJobQuery.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PortClaim.h"
#include "driver/plugins/monitor/PortQueue.h"
#include "driver/plugins/monitor/PrintFileBounds.h"
#include "driver/plugins/monitor/PrintTurns.h"
#include "driver/plugins/monitor/PrinterAnswers.h"
#include "driver/plugins/monitor/QueueAccess.h"
#include "driver/plugins/monitor/RefusalLog.h"
#include "driver/plugins/monitor/RunGate.h"
#include "driver/plugins/monitor/StartWaits.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

class NotifierRelay;

// A port's pipe socket (PipeClient::SocketPath): the UI plug-in, the filter and the device
// library reach the port through it. One serving thread takes one request per connection (one
// message of at most 4096 bytes), does the work on the port and answers once, then drops the
// connection. A request that does not parse, or has an unknown code, gets no answer.
//
// Every local user may connect (the socket is 0666); what a request may do is decided by its
// peer's credentials. Requests 1001 to 1004 and 1015 (raw writes, command files, transactions,
// reads) are served only to the trusted users (root, the daemon's own and the spooler's, unless
// the options say otherwise) and to those the scheduler lets print to the port's queue; a
// transaction carries only one of the driver's own packets (IsDriverTransaction). Anyone
// else's request is refused with the failure reply (and a log line, see below); while the
// scheduler gives no answer about the queue (QueueAnswer::NoAnswer) a user it does not know
// of yet is refused with the busy reply, and the log says so. Any other
// user asks only himself (1005) and ends only the dialogs shown to him (1014).
//
// Connections that have not sent their request yet wait beside each other (at most
// kMaxWaiting of them, kMaxWaitingPerUser of one user, each for kReceiveTimeout), so a silent
// client never holds the socket's service. The requests that use the port (1001 to 1004,
// 1015) are served one after the other by a port thread of their own: a transaction that
// waits for a job's start on the port (the printer's wake-up) holds none of the requests that
// do not need the port, which the serving thread answers at once. A question to the user
// (1005) is handed to the relay, which answers on the connection when the person has answered.
//
// A port request is judged before it is queued, and its asker has a fair share of the queue
// (PortQueue: kPortSharePerUser waiting requests of one user, kTrustedPortRoom places kept for
// the trusted users, whose requests go first). A request refused, past its share, finding no
// place, or still waiting after its deadline gets the failure reply; one whose client has hung
// up is dropped without reaching the printer. Refusals are logged at a bounded rate
// (RefusalLog).
//
// While a run holds the printer (its PortClaim stands) no byte reaches the port but the run's:
// its labels' jobs (JobServer), the requests of the process that took the claim, and its
// labels' filters' own transactions (RunGate, asked as a request comes, as it is served and as
// its bytes are written). A request admitted before the claim is a print under way
// (PortRecord::Print) from its admission to its last byte: the claim waits for it, and a file
// print still running at the claim's bound is stopped between commands. What does reach the
// port is told to the claim (PortClaim::NoteWrite, the run's or the outside's), so that a
// label something else came between, or that a print not the run's was ahead of, is reported
// not alone, and a run taking the printer learns whether it may hold something not its own.
// A request of a label's filter (one of its own packets) answered busy or left unserved is
// told to the claim as well (PortClaim::NoteUnserved), and so is one of them that reached the
// printer after it (PortClaim::NoteServed): the filter asks again while it is answered busy.
//
// A command file (1002) is refused with the busy reply while a run holds the printer
// (PortClaim), with one log line (RefusalLog), and while the printer holds a job, which waits
// there for a disc: the printer prints in the order it was sent, so the file would be printed
// on that job's disc. A printer that does not say whether it holds a job is taken to hold
// one. No job starts on the port between that question and the file's own start. That
// answer stands for kHeldJobRecall: a file print asked again meanwhile is refused from it,
// without a question to the printer. A file print whose client hangs up before it starts
// prints nothing. A file print is bounded (PrintFileBounds): a file past the size bound is
// refused before the port is touched, and a print is ended once it has sent that many bytes
// or has run the time its size needs; no command of the file goes that would end past those
// bounds, so the one a print is cut in is completed within them. Its start and end are logged
// with its user's uid. A descriptor not open for reading is refused before anything about its
// file is looked at. A print runs as a document of the port, as a job does: meanwhile the
// port's requests are answered busy, but for the trusted users' item questions, which get the
// printer's last answer to them (PrinterAnswers; read again at each print's start). The
// spooler's jobs wait for the port until it ends; while one waits no file print starts, and a
// user whose print kept others from the port waits his turn (PrintTurns).
//
// A job's filter names its job in its transactions (1015): one that comes before that job's
// start on the port waits for the start (Options::jobStartWait at most) beside the others and
// off the port's thread (StartWaits: a few per job and per user, only for a job the spooler
// has on the port's queue still to start; the rest get the busy reply at once), and then goes
// after it, as any transaction during a job start does; were it served at once it would open a
// session of its own, which the job start would then wait out. While a run holds the printer its labels'
// filters' requests go before every other in the port's queue, with places of their own. A transaction or raw
// write let onto the port before a document's data flows is written whole before that data (the document's
// first write waits for it), never between two of its pieces.
class PipeServer {
public:
    static constexpr std::chrono::milliseconds kAcceptSlice{200};
    static constexpr std::chrono::milliseconds kReceiveTimeout{2000};
    static constexpr std::chrono::milliseconds kPrintFileStartLimit{5000};
    static constexpr std::chrono::milliseconds kStopGrace{15000};
    static constexpr std::size_t kPrintPieceBytes = 4096;
    static constexpr std::size_t kMaxReplyPacketBytes = 2044;
    static constexpr int kReplyPolls = 40;
    static constexpr std::size_t kMaxWaiting = 64;
    static constexpr std::size_t kMaxWaitingPerUser = 8;
    // Port requests waiting to be served, in all and of one user who is not trusted; the
    // last kTrustedPortRoom places are the trusted users'.
    static constexpr std::size_t kMaxPortRequests = 64;
    static constexpr std::size_t kPortSharePerUser = 4;
    static constexpr std::size_t kTrustedPortRoom = 16;
    // How long a port request waits to be served before it is answered with the failure: well
    // within the reply time-out of the clients (PipeClient), so that a client hears why.
    static constexpr std::chrono::milliseconds kPortRequestDeadline{30000};
    // How long a job's transaction waits for that job's start to claim the port. The backend
    // sends the start as soon as it runs; a job cancelled before (or whose backend never
    // comes) has its transactions served as on an idle port after this, once.
    static constexpr std::chrono::milliseconds kJobStartWait{10000};
    // Transactions waiting for their job's start at once, naming one job and of one user.
    static constexpr std::size_t kStartWaitsPerJob = 2;
    static constexpr std::size_t kStartWaitsPerUser = 4;
    // How long the printer's holding a job (its answer before a file print) is taken as
    // still true, on the session's clock.
    static constexpr std::chrono::milliseconds kHeldJobRecall{10000};

    struct Options {
        // The users served whatever the queue's rules say (root, the daemon's own and the
        // spooler's in the daemon).
        std::vector<uid_t> trusted = {0, ::geteuid()};
        // Whether the scheduler lets a user print to the port's queue; unset: nobody else.
        std::function<QueueAnswer(uid_t)> mayPrint;
        NotifierRelay* relay = nullptr;  // nullptr: nobody to ask, no dialogs to close
        // The port's claim: while a run holds the printer, only its own requests and its
        // labels' filters reach the port (see above), and command files are refused.
        PortClaim* claim = nullptr;
        // Real time a job's transaction waits for the job's start (see above).
        std::chrono::milliseconds jobStartWait = kJobStartWait;
        // Whether the spooler has job `jobId` on the port's queue, pending, held or processing:
        // only then does a transaction naming it wait for its start. Unset: every job.
        std::function<bool(std::uint32_t jobId)> jobWaiting;
        // How long a port request waits to be served at most (see above).
        std::chrono::milliseconds portRequestDeadline = kPortRequestDeadline;
        // The file prints' bounds; unset: PrintFileBounds::For the port and the driver's data
        // folder.
        std::optional<PrintFileBounds> printFileBounds;
    };

    PipeServer(LanguageMonitor& monitor, std::string portName, Options options);
    PipeServer(LanguageMonitor& monitor, std::string portName)
        : PipeServer(monitor, std::move(portName), Options()) {}
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Binds the socket (0666, in a 0755 folder) and starts the serving thread.
    bool Start(std::string* error = nullptr);
    // Stops serving, ends a running file print (tearing the port's session down when its end
    // takes longer than kStopGrace), ends open questions as cancelled, removes the socket.
    void Stop();

    // One request: the reply to send, or nothing (no answer). `file` is the descriptor that
    // came with it. With `client` given, a question to the user takes the connection to a
    // thread of its own and answers there (nothing is returned for it here).
    std::optional<driver::PipeReply> Dispatch(std::span<const std::uint8_t> bytes, ipc::UniqueFd file,
                                              const std::optional<ipc::PeerCredentials>& peer,
                                              std::optional<ipc::SeqPacketSocket>* client = nullptr);

    // Whether the request (its bytes) uses the port: 1001 to 1004 and 1015.
    static bool UsesPort(std::span<const std::uint8_t> bytes);

    // Whether a peer is one of the trusted users.
    static bool Trusted(const std::optional<ipc::PeerCredentials>& peer, std::span<const uid_t> trusted);

    bool PrintFileRunning() const { return printRunning_; }
    // Port requests received and not answered yet (waiting, or being served).
    std::size_t PortRequestsPending() const { return portPending_; }
    // Port requests that have reached the port thread's service (gone clients' not counted).
    std::size_t PortRequestsServed() const { return portServed_; }
    // How many transactions have waited, or wait now, for their job's start.
    std::size_t JobStartWaits() const { return jobStartWaits_; }
    // The claim socket's holds question, and a claim that finds the record knows nothing yet:
    // asks the printer afresh whether it holds a job (HeldJobQuery::AskAfresh), waiting up to
    // `wait` for the question to end. True when it ended.
    bool ReadHolds(std::chrono::milliseconds wait) { return heldJobs_.AskAfresh(wait); }
    // Raw writes that left the printer inside a command or a job (PortRecord::RawOpen) are
    // closed as a job cut short is: the command completed with zeros, the print's end and the
    // job-end command, so that the printer holds them as a job of their own, which the run
    // clears as any print it holds. How many bytes that wrote (0: nothing was open).
    std::size_t CloseRawStream();
    const std::string& portName() const { return portName_; }

private:
    using Reply = std::optional<driver::PipeReply>;

    void ServeThread();
    void PortThread();
    void Serve(ipc::SeqPacketSocket client);
    // Queues a port request, or answers it with the failure when it has no place.
    void QueuePortRequest(PortRequest request);
    // Answers the waiting requests past their deadline, and drops those whose clients left.
    void SweepPortRequests();
    // 0 when the peer may have requests 1001 to 1004 and 1015 served; otherwise the reply of
    // the refusal, which is logged.
    std::uint32_t PortRefusal(const std::optional<ipc::PeerCredentials>& peer, std::uint32_t code);
    // The answer a port request gets instead of being served (the queue's refusal, then the
    // run gate's), or nothing when it is served. Judged as the request comes (it is answered
    // at once, never behind the port; `admissionMayCome`: a label's filter may be ahead of its
    // job's start) and again as it is served (after a filter's wait for its job's start).
    Reply Screen(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer,
                 bool admissionMayCome);
    // `mayWait`: a transaction that came before its job's start waits for it here (a caller
    // that serves the request itself); the port's thread serves only what waited already.
    Reply DispatchRequest(const driver::PipeRequest& request, ipc::UniqueFd file,
                          const std::optional<ipc::PeerCredentials>& peer,
                          std::optional<ipc::SeqPacketSocket>* client, bool mayWait);
    // Something of a pipe request reached the port (of job `ofJob`, or 0): the claim marks the
    // labels on their way it came between, and its record notes whose it was.
    void NoteOnPort(std::uint32_t ofJob, PortRecord::Whose whose);
    // A print under way from now to its last byte (nothing without a claim to wait for it).
    PortRecord::Print BeginPrint();
    // A request of a label's filter was answered busy or left unserved (its own packets only).
    void NoteUnserved(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer);
    // Whether a transaction waits for its job's start before it is served (a trusted peer's,
    // naming a job that has not claimed the port, whose start was not missed before).
    bool WaitsForStart(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer);
    // A request that waited for its job's start goes on to the port's queue.
    void ReleaseWaited(PortRequest request, std::uint32_t jobId);
    // Answers a request with the busy reply, logged, and tells the claim of a label's.
    void RefuseBusy(PortRequest request, std::string_view reason);
    // Logs that a transaction of `peer` waits for the start of `jobId`, or that its job did
    // not start (at the refusals' rate).
    void NoteWaitsForStart(const std::optional<ipc::PeerCredentials>& peer, std::uint32_t jobId);
    void NoteNeverStarted(const std::optional<ipc::PeerCredentials>& peer, std::uint32_t jobId);
    // Logs a refusal of `peer` (at a bounded rate).
    void LogRefusal(const std::optional<ipc::PeerCredentials>& peer, std::string_view reason,
                    const std::string& line);
    // The busy reply to a request the port's document keeps waiting (noted for the turns).
    Reply BusyDuringPrint(const std::optional<ipc::PeerCredentials>& peer);
    Reply WriteNow(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer);
    // `client`: the connection that asked, when there is one.
    Reply PrintFile(const driver::PipeRequest& request, ipc::UniqueFd file,
                    const std::optional<ipc::PeerCredentials>& peer,
                    std::optional<ipc::SeqPacketSocket>* client);
    // The busy refusal of a file print while the printer holds a job.
    Reply RefuseHeldJob(const std::optional<ipc::PeerCredentials>& peer);
    Reply Transaction(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer);
    // Waits for the start of the job a trusted peer's transaction names, unless that job
    // started already or its start was waited for in vain before; the busy reply when the
    // spooler holds no such job.
    Reply AwaitJobStart(MonitorPort& port, const driver::PipeRequest& request,
                        const std::optional<ipc::PeerCredentials>& peer);
    Reply Read(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer);
    Reply AskUser(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer,
                  std::optional<ipc::SeqPacketSocket>* client);
    Reply CloseDialogs(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer);
    // Request 1016: busy when a file print asked now would be refused as the printer's being
    // busy, before the printer is asked.
    Reply PrintCheck(const driver::PipeRequest& request);
    // `uid`: the asker; `size`: the file's size when the print was asked; `print`: its print
    // under way, which a run taking the printer may stop.
    void PrintFileThread(ipc::UniqueFd file, std::shared_ptr<MonitorPort> port, uid_t uid, std::uint64_t size,
                         PortRecord::Print print);

    LanguageMonitor& monitor_;
    const std::string portName_;
    Options options_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::atomic<bool> stop_{false};
    std::thread serveThread_;

    RefusalLog refusals_;
    // The other lines a request brings about (a transaction that waits for its job's start,
    // its job that never started): at the refusals' rate, per user and kind, since a user
    // can bring them about as fast as he sends.
    RefusalLog requestLines_;
    PrinterAnswers answers_;
    const RunGate gate_;
    HeldJobQuery heldJobs_;
    std::mutex portMutex_;  // the port requests' queue
    std::condition_variable portWake_;
    PortQueue portRequests_;
    std::atomic<std::size_t> portPending_{0};
    std::atomic<std::size_t> portServed_{0};
    std::atomic<std::size_t> jobStartWaits_{0};
    std::atomic<std::uint32_t> jobStartMissed_{0};  // the last job whose start never came
    std::thread portThread_;
    StartWaits startWaits_;  // last of the port's: its thread releases into the queue above

    const PrintFileBounds printBounds_;
    // When the printer last said it holds a job, on the session's clock; 0: not lately.
    std::atomic<std::uint64_t> heldJobSeenMs_{0};
    PrintTurns turns_;
    PrinterAnswers::Given answersKept_;  // during the running print
    std::mutex printMutex_;              // the file-print thread's start and end
    std::atomic<bool> printRunning_{false};
    std::thread printThread_;
};

}  // namespace brisquel::monitor
