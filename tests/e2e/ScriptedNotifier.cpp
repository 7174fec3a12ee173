/*
 * A worker thread, started by the constructor and joined by the destructor, alone uses the socket.
 * The caller's thread follows it through the atomic registered_ and the list of ids kept under
 * mutex_. The scripted results are set before the thread starts and not changed after, so they
 * need no lock.
 */
#include "tests/e2e/ScriptedNotifier.h"

#include <chrono>
#include <optional>

#include "driver/plugins/common/NotifierMessage.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::test {

using namespace std::chrono_literals;
using driver::NotifierKind;

// thread_ is declared last, so the flags, mutex and list that Serve uses exist before it runs.
ScriptedNotifier::ScriptedNotifier(std::map<std::uint32_t, std::int32_t> results)
    : results_(std::move(results)), thread_([this] { Serve(); }) {}

ScriptedNotifier::~ScriptedNotifier() {
    stop_ = true;
    thread_.join();
}

bool ScriptedNotifier::WaitRegistered(int seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The flag is tested before the clock, so 0 seconds still gives one look.
    while (!registered_) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::uint32_t> ScriptedNotifier::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void ScriptedNotifier::Serve() {
    std::optional<ipc::SeqPacketSocket> socket;
    while (!stop_) {
        if (!socket) {
            socket = ipc::SeqPacketSocket::Connect(driver::NotifierSocketPath());
            const auto hello = driver::EncodeNotifierMessage({NotifierKind::Register, 0, 0, 0, 0, {}});
            if (!socket || !hello || !socket->Send(*hello)) {
                // Dropping the socket makes the next round connect and register anew, so the
                // daemon may start later than this thread.
                socket.reset();
                std::this_thread::sleep_for(50ms);
                continue;
            }
            registered_ = true;
        }
        const auto bytes = socket->Receive(driver::kMaxNotifierMessageBytes, 100ms);
        if (!bytes) continue;
        const auto message = driver::ParseNotifierMessage(*bytes);
        if (!message || (message->kind != NotifierKind::Show && message->kind != NotifierKind::Ask)) continue;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the rule is looked up, so unanswered dialogs are listed too, and
            // repeated ones repeatedly.
            shown_.push_back(message->dialogId);
        }
        const auto rule = results_.find(message->dialogId);
        if (rule == results_.end()) continue;
        // With the rule 253=2, a Show of dialog 253 gets a Result carrying 2, an Ask an Answer
        // carrying 2, under the message's own sequence.
        const NotifierKind reply =
            message->kind == NotifierKind::Show ? NotifierKind::Result : NotifierKind::Answer;
        if (const auto out = driver::EncodeNotifierMessage(
                {reply, message->sequence, message->dialogId, message->jobId, rule->second, {}}))
            socket->Send(*out);
    }
}

}  // namespace brisquel::test
