#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace brisquel::jobmanager {

class CallbackUi;

// Carries progress to the GUI thread so that a flood of events cannot swamp it: per target
// (a drive bar's position or text, a queue cell) only the newest update waits, and one
// posted task applies whatever waits when the GUI thread gets to it. Updates of different
// targets may be applied in any order; for one target the newest wins.
// Put is thread-safe. Updates still waiting when the program closes are dropped.
class ProgressCoalescer {
public:
    // A target: what (a small number the caller chooses) and up to three indexes.
    using Key = std::tuple<int, int, int, int>;

    explicit ProgressCoalescer(CallbackUi& ui);

    // apply runs on the GUI thread, unless a newer update of the same key replaces it first.
    void Put(const Key& key, std::function<void()> apply);

private:
    struct Pending {
        std::mutex mutex;
        std::map<Key, std::function<void()>> updates;
    };
    static void Drain(Pending& pending);

    CallbackUi& ui_;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace brisquel::jobmanager
