// Job and queue file readers on arbitrary bytes: no crash, no unbounded allocation, and
// whatever loads writes back to a file that loads to the same jobs.

#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/jobs/JobLoader.h"

#include <cstdlib>

namespace {

using namespace brisquel::jobmanager;

class FixedPrompter : public LoadPrompter {
public:
    explicit FixedPrompter(bool answer) : answer_(answer) {}
    bool AskYesNo(std::string_view) override { return answer_; }
    void ShowMessage(std::string_view) override {}

private:
    bool answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    FixedPrompter yes(true);
    JobLoadResult job = LoadJobBytes(bytes, {}, yes);
    JobLoadResult queue = LoadQueueBytes(bytes, {}, yes);
    if (job.jobs.size() > 1) std::abort();

    FixedPrompter no(false);
    JobLoadResult again = LoadQueueBytes(MakeQueueFile(queue.jobs), {}, no);
    if (!again.read || again.jobs.size() != queue.jobs.size()) std::abort();
    for (std::size_t i = 0; i < queue.jobs.size(); ++i) {
        JobRecord expected = queue.jobs[i];
        if (again.jobs[i] != expected) std::abort();
    }
    return 0;
}
