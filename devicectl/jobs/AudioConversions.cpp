/*
 * Runs each audio conversion on its own thread and keeps the thread in a list until it can be
 * joined. Start adds an entry and launches its Run, which sets done at the end; a later Start or
 * Count then joins and removes it. The mutex guards the list, while the atomic flags done and
 * stopping_ pass between threads without it.
 */
#include "devicectl/jobs/AudioConversions.h"

#include <utility>

namespace rondelinectrl {

AudioConversions::~AudioConversions() {
    stopping_ = true;
    std::list<Request> requests;
    {
        std::lock_guard guard(mutex_);
        // Swapping leaves the entries at their addresses, which the running threads still use, and
        // lets the joins below run without the mutex.
        requests.swap(requests_);
    }
    for (Request& request : requests) {
        if (request.thread.joinable()) request.thread.join();
    }
}

void AudioConversions::Start(std::int32_t device, const CDVDBurnerGrabber& burner, std::filesystem::path file,
                             int converterType, std::uintptr_t context, const RobotCallbackRecord& robot) {
    std::lock_guard guard(mutex_);
    JoinFinished();
    // Built in place because the thread keeps a reference to this entry; list nodes do not move
    // when others are added or erased.
    Request& request = requests_.emplace_back();
    request.device = device;
    request.burner = &burner;
    request.file = std::move(file);
    request.converterType = converterType;
    request.context = context;
    request.caller = robot;
    request.stopping = &stopping_;
    try {
        request.thread = std::thread([&request] { request.Run(); });
    } catch (...) {
        // No thread was made, so done would stay false and JoinFinished would never remove the
        // entry.
        requests_.pop_back();
        throw;
    }
}

std::size_t AudioConversions::Count() {
    std::lock_guard guard(mutex_);
    JoinFinished();
    return requests_.size();
}

// The caller must hold mutex_.
void AudioConversions::JoinFinished() {
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->done.load()) {
            it->thread.join();
            it = requests_.erase(it);
        } else {
            ++it;
        }
    }
}

std::uint32_t AudioConversions::Request::OnProgress(std::int32_t, std::uint32_t kind, std::uint32_t code,
                                                    std::uint32_t value, std::uintptr_t reportContext) {
    // Being unloaded: the conversion stops at its next report, and the caller hears no more
    // from code that is about to go.
    if (stopping->load()) return 0;
    // Here device is the member set by Start; the first argument of the report is unnamed and
    // unused.
    return caller.Call(device, kind, code, value, reportContext);
}

void AudioConversions::Request::Run() {
    try {
        burner->ConvertAudioFile(file, converterType, context,
                                 MakeRobotCallback<&Request::OnProgress>(*this));
    } catch (...) {
        // The conversion's own failure reports went to the caller; nothing leaves the thread.
    }
    // Set after the catch, so a failed conversion is joined and removed like a finished one.
    done = true;
}

}  // namespace rondelinectrl
