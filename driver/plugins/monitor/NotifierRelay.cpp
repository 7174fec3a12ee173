/*
 * Keeps each user's notifier connection, the open dialogs and the open questions in maps under one
 * mutex, and moves messages between them. Callers' threads send to a notifier themselves, without
 * blocking, while the serving thread reads what comes back and matches it by sequence number,
 * drawn from one counter for dialogs and questions alike. A dialog ends through Close, which
 * reports nothing, or through Finish, which calls the result handler once the mutex is released. A
 * question ends when its answer is set: Ask then wakes and erases its own entry, while
 * SettleQuestions replies to and erases one that has a connection.
 */
#include "driver/plugins/monitor/NotifierRelay.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "driver/plugins/common/MonitorPipeMessage.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

// Serve wakes at least this often, so a stop, or the passed deadline of a question asked through
// AskFor, is noticed within about 200 ms even when every socket is quiet.
constexpr int kPollSliceMs = 200;
constexpr std::string_view kTooManyQuestions = "too many open questions";

// The answer travels as an unsigned value, so a negative one keeps its bit pattern: -1 goes out as
// 4294967295. MSG_NOSIGNAL keeps an asker that has hung up from raising SIGPIPE in the daemon.
void SendReply(ipc::SeqPacketSocket& asker, std::int32_t answer) {
    const auto bytes = driver::EncodePipeReply(
        driver::PipeReply{driver::kPipeReplyData, static_cast<std::uint32_t>(answer), {}});
    // An asker that does not read loses its answer; the relay never waits for one.
    (void)::send(asker.fd(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

NotifierRelay::NotifierRelay(std::chrono::milliseconds questionDeadline)
    : questionDeadline_(questionDeadline), refusals_("qovaslm: notifiers") {}

// Joins the thread before the members it uses go away; destroying a std::thread that is still
// joinable would end the process.
NotifierRelay::~NotifierRelay() {
    Stop();
}

bool NotifierRelay::Start(std::string* error) {
    const auto path = driver::NotifierSocketPath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Any local user may register; the peer's uid says whose notifier it is.
    auto listener = ipc::SeqPacketListener::Listen(path, 0666, error);
    if (!listener) return false;
    listener_.emplace(std::move(*listener));
    // The listener and stop_ are set before the thread exists, since Serve reads both from its
    // first pass.
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void NotifierRelay::Stop() {
    stop_ = true;
    // Joined before mutex_ is taken: the serving thread needs that mutex to finish its pass, so
    // joining under it would deadlock.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    for (auto& [sequence, question] : questions_) {
        // An answer that has already arrived is kept; the rest become Cancel.
        if (!question.answer) question.answer = kResultCancel;
    }
    // This replies to the askers on a connection. Questions from Ask stay in the map, and their
    // waiting threads erase them after the notify below.
    SettleQuestions();
    notifiers_.clear();
    unregistered_.clear();
    listener_.reset();
    answered_.notify_all();
    refusals_.Flush();
}

// Finish copies the handler under the mutex and calls it afterwards, so the previous handler may
// still be running when this returns.
void NotifierRelay::SetResultHandler(ResultHandler handler) {
    std::lock_guard lock(mutex_);
    onResult_ = std::move(handler);
}

bool NotifierRelay::Registered(uid_t user) const {
    std::lock_guard lock(mutex_);
    return notifiers_.contains(user);
}

// Setting a job again replaces its owner. The entry stays until ForgetJob, whatever becomes of the
// job's dialogs.
void NotifierRelay::SetJobOwner(const std::string& printerName, std::uint32_t jobId, uid_t user) {
    std::lock_guard lock(mutex_);
    jobOwners_[{printerName, jobId}] = user;
}

void NotifierRelay::ForgetJob(const std::string& printerName, std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    jobOwners_.erase({printerName, jobId});
}

std::optional<uid_t> NotifierRelay::JobOwner(const std::string& printerName, std::uint32_t jobId) const {
    std::lock_guard lock(mutex_);
    const auto it = jobOwners_.find({printerName, jobId});
    if (it == jobOwners_.end()) return std::nullopt;
    return it->second;
}

bool NotifierRelay::SendTo(uid_t user, const driver::NotifierMessage& message) {
    const auto it = notifiers_.find(user);
    if (it == notifiers_.end()) return false;
    const auto bytes = driver::EncodeNotifierMessage(message);
    if (!bytes) return false;
    // Never block a job's thread on a notifier that does not read; one that fills its queue
    // misses the message (its user sees the next one).
    const ssize_t n =
        ::send(it->second->socket.fd(), bytes->data(), bytes->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // A failed send returns -1, which never equals the size, so a full queue and a closed
    // connection both come out as false.
    return n == static_cast<ssize_t>(bytes->size());
}

// The entry is made under the same lock as the send, so a result that comes back at once waits in
// Take and then finds its dialog.
std::uint32_t NotifierRelay::Show(std::optional<uid_t> user, std::uint32_t dialogId,
                                  const std::string& printerName, std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    const std::uint32_t sequence = nextSequence_++;
    dialogs_[sequence] = Dialog{sequence, user, dialogId, printerName, jobId};
    if (user) SendTo(*user, {driver::NotifierKind::Show, sequence, dialogId, jobId, 0, printerName});
    return sequence;
}

void NotifierRelay::Close(std::uint32_t sequence) {
    std::lock_guard lock(mutex_);
    const auto it = dialogs_.find(sequence);
    // A dialog that its user has already answered is gone from the map, so closing it late does
    // nothing.
    if (it == dialogs_.end()) return;
    if (it->second.user)
        SendTo(
            *it->second.user,
            {driver::NotifierKind::Close, sequence, it->second.dialogId, it->second.jobId, kResultClose, {}});
    dialogs_.erase(it);
}

std::vector<NotifierRelay::Dialog> NotifierRelay::OpenDialogs() const {
    std::lock_guard lock(mutex_);
    std::vector<Dialog> open;
    for (const auto& [sequence, dialog] : dialogs_) open.push_back(dialog);
    return open;
}

// Whoever takes the entry out of the map reports it, so when a user's result and EndPrinterDialogs
// race for one dialog the handler runs once. tellNotifier is false when the notifier itself sent
// the result.
void NotifierRelay::Finish(std::uint32_t sequence, std::int32_t result, bool tellNotifier) {
    Dialog dialog;
    ResultHandler handler;
    {
        std::lock_guard lock(mutex_);
        const auto it = dialogs_.find(sequence);
        if (it == dialogs_.end()) return;
        dialog = it->second;
        dialogs_.erase(it);
        if (tellNotifier && dialog.user)
            SendTo(*dialog.user,
                   {driver::NotifierKind::Close, sequence, dialog.dialogId, dialog.jobId, result, {}});
        handler = onResult_;
    }
    // Called without mutex_, which is not recursive, so the handler may call back into the relay,
    // for instance to show the next dialog.
    if (handler) handler(dialog, result);
}

std::uint32_t NotifierRelay::OpenQuestion(uid_t user, std::uint32_t dialogId, const std::string& printerName,
                                          std::uint32_t jobId) {
    if (stop_ || !listener_) return 0;
    const auto mine = std::count_if(questions_.begin(), questions_.end(),
                                    [user](const auto& q) { return q.second.user == user; });
    // Either bound refuses: a user with 4 questions open gets no fifth even if nobody else asks,
    // and with 64 open in all a user with none is refused too.
    if (questions_.size() >= kMaxQuestions || static_cast<std::size_t>(mine) >= kMaxQuestionsPerUser) {
        refusals_.Note(user, kTooManyQuestions,
                       "qovaslm: " + std::string(kTooManyQuestions) + " (uid " + std::to_string(user) +
                           " has " + std::to_string(mine) + ", " + std::to_string(questions_.size()) +
                           " in all): not asked");
        return 0;
    }
    const std::uint32_t sequence = nextSequence_++;
    // Sending before the entry exists is in order because the caller holds mutex_: Take cannot
    // look the answer up until the entry is stored. A failed send leaves no entry, only a skipped
    // number.
    if (!SendTo(user, {driver::NotifierKind::Ask, sequence, dialogId, jobId, 0, printerName})) return 0;
    questions_[sequence] =
        Question{user, printerName, std::nullopt, std::chrono::steady_clock::now() + questionDeadline_, {}};
    return sequence;
}

// The wait releases mutex_, so other threads go on meanwhile. Entries without an asker are erased
// nowhere but at the end of this method, so each lookup by sequence here finds the question and
// never creates an empty one.
std::int32_t NotifierRelay::Ask(uid_t user, std::uint32_t dialogId, const std::string& printerName,
                                std::uint32_t jobId, const std::atomic<bool>* abandon) {
    std::unique_lock lock(mutex_);
    const std::uint32_t sequence = OpenQuestion(user, dialogId, printerName, jobId);
    if (sequence == 0) return driver::kNobodyToAsk;
    const auto deadline = questions_[sequence].deadline;
    answered_.wait_until(lock, deadline, [&] {
        return questions_[sequence].answer.has_value() || stop_ || (abandon != nullptr && *abandon);
    });
    std::int32_t answer = kResultCancel;
    // An answer wins over a stop or an abandon that came at the same moment: with answer 1 set and
    // *abandon true, 1 is returned. Without an answer, a stop or abandon leaves Cancel.
    if (questions_[sequence].answer) {
        answer = *questions_[sequence].answer;
    } else if (!stop_ && (abandon == nullptr || !*abandon)) {
        // Nobody answered in time: the window goes, the asker hears nobody could be asked.
        SendTo(user, {driver::NotifierKind::Close, sequence, 0, 0, kResultCancel, {}});
        answer = driver::kNobodyToAsk;
    }
    questions_.erase(sequence);
    return answer;
}

bool NotifierRelay::AskFor(uid_t user, std::uint32_t dialogId, const std::string& printerName,
                           std::uint32_t jobId, ipc::SeqPacketSocket& client) {
    std::lock_guard lock(mutex_);
    const std::uint32_t sequence = OpenQuestion(user, dialogId, printerName, jobId);
    if (sequence == 0) return false;
    // The client is moved only once the question is open, so on failure the caller can still reply
    // on it. The serving thread starts watching this connection on its next pass.
    questions_[sequence].asker.emplace(std::move(client));
    return true;
}

std::size_t NotifierRelay::OpenQuestions() const {
    std::lock_guard lock(mutex_);
    return questions_.size();
}

// Questions without an asker are passed over, as their thread waits in Ask and minds its own
// deadline.
void NotifierRelay::SettleQuestions() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = questions_.begin(); it != questions_.end();) {
        Question& question = it->second;
        if (!question.asker) {
            ++it;
            continue;
        }
        if (!question.answer && now >= question.deadline) {
            SendTo(question.user, {driver::NotifierKind::Close, it->first, 0, 0, kResultCancel, {}});
            // Setting the answer lets the expired question fall through to the reply below, so it
            // is answered and erased in this same pass.
            question.answer = driver::kNobodyToAsk;
        }
        if (!question.answer) {
            ++it;
            continue;
        }
        SendReply(*question.asker, *question.answer);
        it = questions_.erase(it);
    }
}

// Taking the mutex closes a gap: a thread in Ask that saw its flag still false is truly waiting by
// the time this gets the lock, so the notify cannot fall between its check and its sleep.
void NotifierRelay::WakeQuestions() {
    std::lock_guard lock(mutex_);
    answered_.notify_all();
}

std::uint32_t NotifierRelay::EndPrinterDialogs(const std::string& printerName, std::int32_t result,
                                               std::optional<uid_t> onlyUser) {
    std::vector<std::uint32_t> dialogs;
    std::uint32_t count = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [sequence, dialog] : dialogs_) {
            // With onlyUser set, a dialog that has no user never matches, since an empty optional
            // differs from one with a value.
            if (dialog.printerName == printerName && (!onlyUser || dialog.user == onlyUser))
                dialogs.push_back(sequence);
        }
        for (auto& [sequence, question] : questions_) {
            if (question.printerName != printerName || question.answer) continue;
            if (onlyUser && question.user != *onlyUser) continue;
            question.answer = result;
            // The notifier closes the question's window as it would a dialog's.
            SendTo(question.user, {driver::NotifierKind::Close, sequence, 0, 0, result, {}});
            ++count;
        }
        SettleQuestions();
        answered_.notify_all();
    }
    // Finish locks mutex_ itself, so the dialogs are only collected above and ended here. One that
    // ends in between is skipped by Finish but still counted: 2 dialogs collected and 1 question
    // give 3.
    for (const std::uint32_t sequence : dialogs) Finish(sequence, result, true);
    return count + static_cast<std::uint32_t>(dialogs.size());
}

// Only the user's questions end with the connection. Dialogs stay open in dialogs_ until something
// closes or finishes them.
void NotifierRelay::Drop(uid_t user) {
    notifiers_.erase(user);
    for (auto& [sequence, question] : questions_) {
        if (question.user == user && !question.answer) question.answer = kResultCancel;
    }
    SettleQuestions();
    answered_.notify_all();
}

void NotifierRelay::TakeRegistration(ipc::SeqPacketSocket client) {
    const auto peer = client.Peer();
    if (!peer) return;
    bool truncated = false;
    // The wait is 0 ms because this runs only for a connection reported ready. The client is owned
    // here, so each early return lets go of it.
    const auto bytes = client.Receive(driver::kMaxNotifierMessageBytes, 0ms, nullptr, &truncated);
    if (!bytes || truncated) return;
    const auto message = driver::ParseNotifierMessage(*bytes);
    if (!message || message->kind != driver::NotifierKind::Register) return;
    std::lock_guard lock(mutex_);
    // The user's newer notifier replaces the older one, whose questions end as cancelled.
    Drop(peer->uid);
    notifiers_[peer->uid] = std::make_unique<Notifier>(Notifier{peer->uid, std::move(client)});
}

// False makes Serve drop the notifier. A well-formed message that no longer applies, such as the
// result of a dialog closed a moment ago, is ignored and returns true, so the connection stays.
bool NotifierRelay::Take(Notifier& notifier) {
    bool truncated = false;
    const auto bytes = notifier.socket.Receive(driver::kMaxNotifierMessageBytes, 0ms, nullptr, &truncated);
    if (!bytes || truncated) return false;
    const auto message = driver::ParseNotifierMessage(*bytes);
    if (!message) return false;
    if (message->kind == driver::NotifierKind::Result) {
        {
            std::lock_guard lock(mutex_);
            const auto it = dialogs_.find(message->sequence);
            // Only the notifier a dialog went to may end it.
            if (it == dialogs_.end() || it->second.user != notifier.user) return true;
        }
        // The lock is released first because Finish takes it again. If another thread ends the
        // dialog in between, Finish finds nothing and returns.
        Finish(message->sequence, message->value, false);
    } else if (message->kind == driver::NotifierKind::Answer) {
        std::lock_guard lock(mutex_);
        const auto it = questions_.find(message->sequence);
        // The first answer stands; a second one, or one from another user's notifier, changes
        // nothing.
        if (it != questions_.end() && it->second.user == notifier.user && !it->second.answer) {
            it->second.answer = message->value;
            answered_.notify_all();
        }
    }
    return true;
}

// Each pass builds the poll list in a fixed order: the listener, the notifiers, the askers, then
// the unregistered connections. With 2 notifiers and 1 asker these are index 0, 1 to 2, 3, and
// from 4 on, which is the value of theirs. The loops after the poll must walk the same order, as
// `at` carries over from one to the next.
void NotifierRelay::Serve() {
    while (!stop_) {
        // Only this thread adds or removes notifiers and unregistered connections, and only it
        // erases questions that wait on a connection while it polls, so the pointers stay valid.
        std::vector<pollfd> fds{{listener_->fd(), POLLIN, 0}};
        std::vector<Notifier*> polled;
        std::vector<std::uint32_t> askers;
        {
            std::lock_guard lock(mutex_);
            for (auto& [user, notifier] : notifiers_) {
                fds.push_back({notifier->socket.fd(), POLLIN, 0});
                polled.push_back(notifier.get());
            }
            for (auto& [sequence, question] : questions_) {
                if (!question.asker) continue;
                fds.push_back({question.asker->fd(), POLLIN | POLLRDHUP, 0});
                askers.push_back(sequence);
            }
        }
        const std::size_t theirs = fds.size();
        unregistered_.AppendPollFds(fds);
        // Polled without mutex_, so threads that show dialogs or ask questions are not held up for
        // the length of a slice.
        const int n = ::poll(fds.data(), fds.size(), kPollSliceMs);
        std::size_t at = 1;
        for (std::size_t i = 0; i < polled.size(); ++i, ++at) {
            // After a timeout or a failed poll the revents are not looked at, but `at` still
            // advances to keep the later groups aligned.
            if (n <= 0 || fds[at].revents == 0) continue;
            if (!Take(*polled[i])) {
                std::lock_guard lock(mutex_);
                const auto it = notifiers_.find(polled[i]->user);
                if (it != notifiers_.end() && it->second.get() == polled[i]) Drop(polled[i]->user);
            }
        }
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < askers.size(); ++i, ++at) {
                if (n <= 0 || fds[at].revents == 0) continue;
                // The asker went away (or broke the protocol): nobody waits for this answer.
                const auto it = questions_.find(askers[i]);
                if (it != questions_.end() && it->second.asker) questions_.erase(it);
            }
            // Runs on each pass, even after a timeout, which is what enforces the deadlines of
            // questions that wait on a connection.
            SettleQuestions();
        }
        // Comes after the loop over polled, because a registration can drop the user's older
        // notifier and leave its pointer there dangling.
        for (auto& client : unregistered_.TakeReady(std::span(fds).subspan(theirs)))
            TakeRegistration(std::move(client));
        // Accepting comes last, so that a new connection, which has no entry in this pass's fds,
        // is first polled on the next pass.
        if (n > 0 && fds[0].revents != 0) unregistered_.AcceptFrom(*listener_, "notifier socket");
    }
}

}  // namespace brisquel::monitor
