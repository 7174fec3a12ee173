#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/plugins/common/NotifierMessage.h"
#include "driver/plugins/monitor/RefusalLog.h"
#include "driver/plugins/monitor/WaitingConnections.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

// The daemon's end of the users' notifiers: the daemon and the filter have no display, so
// their dialogs and questions go to the notifier of the job's user, which registers on
// NotifierSocketPath() and stays connected (its user is its uid from SO_PEERCRED; a newer
// registration of the same user replaces the older one). One thread serves the socket, the
// connections that have not registered yet (each for at most kRegisterTimeout, a bounded number
// of them), every registered notifier and the connections of the questions asked through a
// port's pipe socket.
//
// Questions are bounded: at most kMaxQuestionsPerUser open for one user and kMaxQuestions in
// all (beyond that the asker hears at once that nobody can be asked, and the log says so at a
// bounded rate, RefusalLog); each ends by its deadline (the asker hears "nobody to ask" and the
// notifier closes the window); a question whose asker's connection goes away ends then (the
// notifier's window stays, as a question posted without waiting does, and its answer is let
// go).
//
// Every dialog shown gets a sequence number, whether a notifier shows it or not; a dialog
// nobody could be shown to is still open until it is closed.
class NotifierRelay {
public:
    static constexpr std::int32_t kResultClose = 1;
    static constexpr std::int32_t kResultCancel = 2;
    static constexpr std::size_t kMaxQuestionsPerUser = 4;
    static constexpr std::size_t kMaxQuestions = 64;
    static constexpr std::chrono::milliseconds kQuestionDeadline = std::chrono::hours(1);
    static constexpr std::chrono::milliseconds kRegisterTimeout{2000};
    static constexpr std::size_t kMaxUnregistered = 64;
    static constexpr std::size_t kMaxUnregisteredPerUser = 8;

    struct Dialog {
        std::uint32_t sequence = 0;
        std::optional<uid_t> user;  // nothing: nobody's notifier
        std::uint32_t dialogId = 0;
        std::string printerName;
        std::uint32_t jobId = 0;
    };
    // A dialog ended: its user's result, or the close or cancel of request 1014.
    using ResultHandler = std::function<void(const Dialog& dialog, std::int32_t result)>;

    // `questionDeadline`: how long a question waits for its person.
    explicit NotifierRelay(std::chrono::milliseconds questionDeadline = kQuestionDeadline);
    ~NotifierRelay();
    NotifierRelay(const NotifierRelay&) = delete;
    NotifierRelay& operator=(const NotifierRelay&) = delete;

    // Binds the socket (0666) and starts serving.
    bool Start(std::string* error = nullptr);
    // Stops serving: open questions are answered Cancel, the notifiers' connections close.
    void Stop();

    void SetResultHandler(ResultHandler handler);

    bool Registered(uid_t user) const;

    // --- whose job is it
    void SetJobOwner(const std::string& printerName, std::uint32_t jobId, uid_t user);
    void ForgetJob(const std::string& printerName, std::uint32_t jobId);
    std::optional<uid_t> JobOwner(const std::string& printerName, std::uint32_t jobId) const;

    // --- status dialogs
    // Opens a dialog (sent to the notifier of `user` when there is one); its sequence.
    std::uint32_t Show(std::optional<uid_t> user, std::uint32_t dialogId, const std::string& printerName,
                       std::uint32_t jobId);
    // Ends a dialog from the daemon's side (no result is reported for it).
    void Close(std::uint32_t sequence);
    std::vector<Dialog> OpenDialogs() const;

    // --- questions
    // Asks the notifier of `user` and waits for its answer: driver::kNobodyToAsk at once when
    // the user has none; Cancel (2) when the notifier goes away, the relay stops, or
    // `abandon` becomes true (call WakeQuestions after setting it).
    // driver::kNobodyToAsk as well when the user or everybody has too many questions open or
    // the deadline passes.
    std::int32_t Ask(uid_t user, std::uint32_t dialogId, const std::string& printerName, std::uint32_t jobId,
                     const std::atomic<bool>* abandon = nullptr);
    void WakeQuestions();
    // The same question for an asker waiting on `client` (a pipe connection): the relay's
    // thread sends the pipe reply (the answer as its value) when the question ends. False,
    // with nothing sent and `client` left with the caller, when nobody can be asked (no
    // notifier, too many questions); the caller answers then. On success `client` is taken.
    bool AskFor(uid_t user, std::uint32_t dialogId, const std::string& printerName, std::uint32_t jobId,
                ipc::SeqPacketSocket& client);
    // Questions open now (all users).
    std::size_t OpenQuestions() const;

    // Ends every dialog and question of the printer with `result` (1 close, 2 cancel): the
    // notifiers close them, the result handler hears of each dialog, the questions get the
    // result as their answer. With `onlyUser`, only those shown to that user. How many there
    // were.
    std::uint32_t EndPrinterDialogs(const std::string& printerName, std::int32_t result,
                                    std::optional<uid_t> onlyUser = std::nullopt);

private:
    struct Notifier {
        uid_t user = 0;
        ipc::SeqPacketSocket socket;
    };
    struct Question {
        uid_t user = 0;
        std::string printerName;
        std::optional<std::int32_t> answer;
        std::chrono::steady_clock::time_point deadline;
        std::optional<ipc::SeqPacketSocket> asker;  // AskFor's connection
    };

    void Serve();
    void TakeRegistration(ipc::SeqPacketSocket client);
    // Opens a question when the bounds allow; its sequence, or 0 (under mutex_).
    std::uint32_t OpenQuestion(uid_t user, std::uint32_t dialogId, const std::string& printerName,
                               std::uint32_t jobId);
    // Sends the replies of the answered questions whose askers wait on a connection, and ends
    // those past their deadline (under mutex_).
    void SettleQuestions();
    // Handles what a notifier sent; false when it went away or sent garbage.
    bool Take(Notifier& notifier);
    void Drop(uid_t user);                                            // under mutex_
    bool SendTo(uid_t user, const driver::NotifierMessage& message);  // under mutex_
    void Finish(std::uint32_t sequence, std::int32_t result, bool tellNotifier);

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<ipc::SeqPacketListener> listener_;
    const std::chrono::milliseconds questionDeadline_;
    std::map<uid_t, std::unique_ptr<Notifier>> notifiers_;
    WaitingConnections unregistered_{kMaxUnregistered, kMaxUnregisteredPerUser,
                                     kRegisterTimeout};  // only the serving thread uses it
    std::map<std::uint32_t, Dialog> dialogs_;
    std::map<std::uint32_t, Question> questions_;
    std::map<std::pair<std::string, std::uint32_t>, uid_t> jobOwners_;
    ResultHandler onResult_;
    std::uint32_t nextSequence_ = 1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    RefusalLog refusals_;
};

}  // namespace brisquel::monitor
