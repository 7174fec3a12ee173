// Who may use a queue's port besides the trusted users: whom the scheduler lets print to the
// queue, by the allowed and denied user lists as a private scheduler keeps and reports them.
#include "driver/plugins/monitor/QueueAccess.h"

#include <cups/cups.h>
#include <pwd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakePorts.h"
#include "common/ManualClock.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "platform/spooler/CupsSpooler.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

uid_t UidOf(const char* name) {
    const passwd* user = ::getpwnam(name);
    return user != nullptr ? user->pw_uid : static_cast<uid_t>(-1);
}

// Sets a queue's allowed (or denied) user list as lpadmin -u does.
bool SetUsers(const test::PrivateCupsd& cupsd, const std::string& queue, const char* list,
              const std::vector<std::string>& names) {
    http_t* http =
        httpConnect2(cupsd.Server().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return false;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    const std::string uri = "ipp://localhost/printers/" + queue;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    std::vector<const char*> values;
    for (const auto& name : names) values.push_back(name.c_str());
    ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_NAME, list, static_cast<int>(values.size()), nullptr,
                  values.data());
    ipp_t* response = cupsDoRequest(http, request, "/admin/");
    const bool ok = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(response);
    httpClose(http);
    return ok;
}

TEST(QueueAccessTest, TheQueuesUserListsDecideAsTheSchedulerJudgesAJob) {
    test::TempRoot root;
    test::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Running()) << cupsd.error();
    const uid_t lp = UidOf("lp");
    const uid_t nobody = UidOf("nobody");
    ASSERT_NE(lp, static_cast<uid_t>(-1));
    ASSERT_NE(nobody, static_cast<uid_t>(-1));
    ASSERT_EQ(::getpwuid(54321), nullptr);
    constexpr uid_t kUnnamed = 54321;  // a uid without a user name

    const struct {
        const char* queue;
        const char* list;  // nullptr: none set
        std::vector<std::string> names;
        bool root, lp, nobody, unnamed;
    } cases[] = {
        {"open", nullptr, {}, true, true, true, true},
        {"allowed", "requesting-user-name-allowed", {"lp"}, false, true, false, false},
        {"group", "requesting-user-name-allowed", {"@lp"}, false, true, false, false},
        {"denied", "requesting-user-name-denied", {"NOBODY"}, true, true, false, false},
    };
    QueueAccess access(std::make_shared<spooler::CupsSpooler>(cupsd.Server()),
                       std::chrono::seconds(10));  // the rules are tested here, not the deadline
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        ASSERT_TRUE(cupsd.AddPrinter(c.queue, "qovas:/dev/usb/lp0")) << cupsd.error();
        if (c.list != nullptr) {
            ASSERT_TRUE(SetUsers(cupsd, c.queue, c.list, c.names));
        }
        EXPECT_EQ(access.MayPrint(c.queue, 0), c.root);
        EXPECT_EQ(access.MayPrint(c.queue, lp), c.lp);
        EXPECT_EQ(access.MayPrint(c.queue, nobody), c.nobody);
        EXPECT_EQ(access.MayPrint(c.queue, kUnnamed), c.unnamed);
    }
    // A queue the scheduler does not know lets nobody use it.
    EXPECT_FALSE(access.MayPrint("nosuch", lp));
}

// A scheduler that answers at once, except for one queue, whose question it sits on until
// it is let go.
class SittingScheduler final : public brisquel::test::NullSpooler {
public:
    explicit SittingScheduler(std::string sitOn) : sitOn_(std::move(sitOn)) {}

    void LetGo() {
        {
            std::lock_guard lock(mutex_);
            letGo_ = true;
        }
        changed_.notify_all();
    }

    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view queue, std::string*) override {
        if (queue == sitOn_) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return letGo_; });
        }
        spooler::PrinterInfo info;
        info.name = queue;
        return info;  // everybody may print
    }

private:
    const std::string sitOn_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool letGo_ = false;
};

// How long a MayPrint call took, and what it said.
std::pair<bool, std::chrono::milliseconds> Timed(QueueAccess& access, const std::string& queue) {
    const auto start = std::chrono::steady_clock::now();
    const bool may = access.MayPrint(queue, 0);
    return {may,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

// A question the scheduler sits on costs its first caller the deadline and the next ones
// nothing; the rules of another queue, known already, are judged meanwhile without waiting.
TEST(QueueAccessTest, AQuestionTheSchedulerSitsOnIsRefusedAfterTheDeadlineAndHoldsNobodyElse) {
    using namespace std::chrono_literals;
    const auto scheduler = std::make_shared<SittingScheduler>("Sat");
    QueueAccess access(scheduler, 200ms);
    ASSERT_TRUE(access.MayPrint("Known", 0));

    const auto [first, firstTook] = Timed(access, "Sat");
    EXPECT_FALSE(first);
    EXPECT_GE(firstTook, 190ms);
    EXPECT_LT(firstTook, 1s);
    const auto [again, againTook] = Timed(access, "Sat");
    EXPECT_FALSE(again);
    EXPECT_LT(againTook, 50ms);
    const auto [known, knownTook] = Timed(access, "Known");
    EXPECT_TRUE(known);
    EXPECT_LT(knownTook, 50ms);

    // Once answered, the answer counts.
    scheduler->LetGo();
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i) {
        answered = access.MayPrint("Sat", 0);
        if (!answered) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(answered);
}

// A scheduler whose answers the test decides: at once, after a delay, never (until it is let
// go), or with a user list that leaves the test's user out. It counts the questions it is in.
class ScriptedScheduler final : public brisquel::test::NullSpooler {
public:
    enum class Mode { AtOnce, Late, Never, SaysNo };
    static constexpr std::chrono::milliseconds kLate{1500};

    void Set(Mode mode) {
        std::lock_guard lock(mutex_);
        letGo_ = false;
        mode_ = mode;
    }
    void LetGo() {
        {
            std::lock_guard lock(mutex_);
            letGo_ = true;
        }
        changed_.notify_all();
    }
    int Inside() const { return inside_; }

    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view queue, std::string*) override {
        ++inside_;
        const Mode mode = mode_;
        if (mode == Mode::Late) std::this_thread::sleep_for(kLate);
        if (mode == Mode::Never) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return letGo_; });
        }
        spooler::PrinterInfo info;
        info.name = queue;
        info.allowedUsers = {mode == Mode::SaysNo ? "nobody-on-this-list" : UserName()};
        --inside_;
        return info;
    }

    static std::string UserName() {
        const passwd* user = ::getpwuid(::geteuid());
        return user != nullptr ? user->pw_name : "";
    }

private:
    std::atomic<Mode> mode_{Mode::AtOnce};
    std::atomic<int> inside_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool letGo_ = false;
};

// The scheduler's answers (at once, late, never, no), with the rules known before (none, a
// moment old, older than the maximum age) → the reply a user of the queue hears for a status
// request and the reason the log gives. Rules known are judged by while a new answer is on its
// way; a scheduler that gives nothing to judge by is a reason of its own, with the busy reply.
TEST(QueueAccessTest, TheSchedulersAnswerDecidesTheReplyAndTheLoggedReason) {
    using namespace std::chrono_literals;
    using Mode = ScriptedScheduler::Mode;
    ASSERT_FALSE(ScriptedScheduler::UserName().empty());
    enum class Before { Nothing, Stale, TooOld };
    const std::string notAllowed = "the queue does not let it print";
    const std::string noAnswer = "the scheduler gave no answer about the queue";
    const struct {
        const char* name;
        Mode mode;
        Before before;
        std::uint32_t reply;
        std::string reason;  // empty: no refusal logged
    } cases[] = {
        {"answers at once", Mode::AtOnce, Before::Nothing, driver::kPipeReplyData, ""},
        {"answers late", Mode::Late, Before::Nothing, driver::kPipeBusy, noAnswer},
        {"answers late, rules known", Mode::Late, Before::Stale, driver::kPipeReplyData, ""},
        {"does not answer", Mode::Never, Before::Nothing, driver::kPipeBusy, noAnswer},
        {"does not answer, rules known", Mode::Never, Before::Stale, driver::kPipeReplyData, ""},
        {"does not answer, rules too old", Mode::Never, Before::TooOld, driver::kPipeBusy, noAnswer},
        {"says no", Mode::SaysNo, Before::Nothing, driver::kPipeFailed, notAllowed},
    };
    constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
    constexpr const char* kQueue = "Disc Printer";
    const uid_t me = ::geteuid();
    const auto scheduler = std::make_shared<ScriptedScheduler>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        sim::StatusPrinter printer;
        LanguageMonitor::Options monitorOptions;
        monitorOptions.clock = &clock;
        monitorOptions.realWaitSlice = testing::kRealWaitSlice;
        monitorOptions.connect = [&printer](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::make_unique<testing::PrinterConnection>(printer);
        };
        LanguageMonitor monitor(std::move(monitorOptions));
        ASSERT_TRUE(monitor.OpenPortEx(kPort, kQueue));
        auto access = std::make_unique<QueueAccess>(scheduler, 500ms, &clock);
        PipeServer::Options options;
        options.trusted = {};  // the test's own user is one the queue may let print
        options.mayPrint = [&access, kQueue](uid_t uid) { return access->Judge(kQueue, uid); };
        PipeServer server(monitor, kPort, options);

        scheduler->Set(Mode::AtOnce);
        if (c.before != Before::Nothing) {
            ASSERT_TRUE(access->MayPrint(kQueue, me));
            clock.Advance(c.before == Before::Stale ? QueueAccess::kFresh : QueueAccess::kMaxAge);
        }
        scheduler->Set(c.mode);
        const driver::BidiPacket packet = driver::GetItemPacket(driver::items::kPrinterState);
        const auto status = packet.bytes();
        const auto request = driver::EncodePipeRequest(
            {driver::kPipeTransaction, 64, kQueue, "", {status.begin(), status.end()}, false});
        ASSERT_TRUE(request);
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        const auto reply = server.Dispatch(*request, {}, ipc::PeerCredentials{1, me, me});
        const auto judged = std::chrono::steady_clock::now() - start;
        server.Stop();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->result, c.reply);
        if (c.reason.empty()) {
            EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("refused request 1003 of uid " + std::to_string(me) + ": " + c.reason + "\n"),
                      std::string::npos)
                << log;
        }
        // Nobody waits longer than the deadline for the scheduler.
        if (c.reply != driver::kPipeReplyData) {
            EXPECT_LT(judged, 3s);
        }

        const auto destroying = std::chrono::steady_clock::now();
        access.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - destroying, ScriptedScheduler::kLate)
            << "the stop waited for the scheduler";
        scheduler->LetGo();
        ASSERT_TRUE(testing::Eventually([&] { return scheduler->Inside() == 0; }));
    }
}

// A scheduler that takes 1.5 s for each answer, asked again every second of the rules' age: an
// allowed user's 42 requests over ten seconds of that age are all allowed, none waits for an answer, and
// the scheduler is asked once per question that was due, not once per request.
TEST(QueueAccessTest, AnAllowedUserIsServedFromTheLastKnownRulesWhileTheSchedulerIsSlow) {
    using namespace std::chrono_literals;
    const auto scheduler = std::make_shared<ScriptedScheduler>();
    ManualClock clock;
    QueueAccess access(scheduler, 1000ms, &clock);
    const uid_t me = ::geteuid();
    ASSERT_EQ(access.Judge("Q", me), QueueAnswer::Allowed);  // the first answer is waited for
    scheduler->Set(ScriptedScheduler::Mode::Late);
    int allowed = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 42; ++i) {
        clock.Advance(250ms);
        const auto start = std::chrono::steady_clock::now();
        if (access.Judge("Q", me) == QueueAnswer::Allowed) ++allowed;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms) << i;
        std::this_thread::sleep_for(25ms);
    }
    EXPECT_EQ(allowed, 42);
    // One question at a time, each taking the scheduler's time.
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LE(access.Questions(), 2u + static_cast<std::uint64_t>(took / ScriptedScheduler::kLate));
    ASSERT_TRUE(testing::Eventually([&] { return scheduler->Inside() == 0; }));
}

// What becomes of a scheduler fake, told to the test even after the fake is gone.
struct SchedulerWitness {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;      // a question came in
    bool letGo = false;      // the test lets the question end
    bool inside = false;     // the question has not returned yet
    bool destroyed = false;  // the fake is gone
    bool destroyedInside = false;

    template <typename Condition>
    bool WaitFor(Condition condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), condition);
    }
    void Set(bool SchedulerWitness::*flag) {
        {
            std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }
};

// A scheduler that sits on every question until the test lets it go, and whose destructor
// records whether a question was still in it. A question touches only the witness once it
// is in, so that a fake destroyed under it is seen, not crashed into.
class WitnessedScheduler final : public brisquel::test::NullSpooler {
public:
    explicit WitnessedScheduler(std::shared_ptr<SchedulerWitness> witness) : witness_(std::move(witness)) {}
    ~WitnessedScheduler() override {
        {
            std::lock_guard lock(witness_->mutex);
            witness_->destroyed = true;
            witness_->destroyedInside = witness_->inside;
        }
        witness_->changed.notify_all();
    }

    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view, std::string*) override {
        const std::shared_ptr<SchedulerWitness> witness = witness_;
        std::unique_lock lock(witness->mutex);
        witness->asked = true;
        witness->inside = true;
        witness->changed.notify_all();
        witness->changed.wait(lock, [&] { return witness->letGo; });
        witness->inside = false;
        return std::nullopt;
    }

private:
    const std::shared_ptr<SchedulerWitness> witness_;
};

// The access goes while the scheduler sits on its question, and the caller lets go of the
// spooler: the spooler stays until the question has returned, and goes then.
TEST(QueueAccessTest, ASpoolerStillAskedWhenTheAccessGoesLivesUntilTheQuestionReturns) {
    using namespace std::chrono_literals;
    const auto witness = std::make_shared<SchedulerWitness>();
    auto scheduler = std::make_shared<WitnessedScheduler>(witness);
    auto access = std::make_unique<QueueAccess>(scheduler, 50ms);
    EXPECT_EQ(access->Judge("Q", 0), QueueAnswer::NoAnswer);
    ASSERT_TRUE(witness->WaitFor([&] { return witness->asked; }));

    access.reset();  // does not wait for the question
    scheduler.reset();
    {
        std::lock_guard lock(witness->mutex);
        EXPECT_FALSE(witness->destroyed) << "the spooler went while a question was in it";
    }
    witness->Set(&SchedulerWitness::letGo);
    ASSERT_TRUE(witness->WaitFor([&] { return witness->destroyed; })) << "the spooler was never let go";
    std::lock_guard lock(witness->mutex);
    EXPECT_FALSE(witness->destroyedInside);
}

}  // namespace
}  // namespace brisquel::monitor
