/*
 * Forwards a runner's three reports to the window through the bridge, passing the runner id along
 * unchanged so that the window can tell several children apart.
 */
#include "jobmanager/process/BridgedProcessNotify.h"

#include <string>

#include "platform/ui/GuiBridge.h"

namespace brisquel::jobmanager {

void BridgedProcessNotify::OnHandle(pid_t pid, std::uint64_t runner) {
    // The lambda captures the window itself rather than this object, because a posted call runs
    // after this method has returned.
    ProcessNotify* window = &window_;
    bridge_.Post([window, pid, runner] { window->OnHandle(pid, runner); });
}

void BridgedProcessNotify::OnLine(std::string_view line, std::uint64_t runner) {
    ProcessNotify* window = &window_;
    // The lambda owns a copy of the line, so its text does not depend on the reader's buffer.
    bridge_.Call<bool>(
        [window, text = std::string(line), runner] {
            window->OnLine(text, runner);
            return true;
        },
        false);
}

void BridgedProcessNotify::OnFinished(int error, int exitCode, std::uint64_t runner) {
    ProcessNotify* window = &window_;
    bridge_.Post([window, error, exitCode, runner] { window->OnFinished(error, exitCode, runner); });
}

}  // namespace brisquel::jobmanager
