// Who may use a queue's port besides the trusted users: whom the scheduler lets print to the
// queue, by the allowed and denied user lists as a private scheduler keeps and reports them.
#include "driver/plugins/monitor/QueueAccess.h"

#include <cups/cups.h>
#include <pwd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/spooler/CupsSpooler.h"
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
    spooler::CupsSpooler spooler(cupsd.Server());
    QueueAccess access(spooler, std::chrono::seconds(10));  // the rules are tested here, not the deadline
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
    SittingScheduler scheduler("Sat");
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
    scheduler.LetGo();
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i) {
        answered = access.MayPrint("Sat", 0);
        if (!answered) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace brisquel::monitor
