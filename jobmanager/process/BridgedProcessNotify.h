#pragma once

#include <memory>

#include "jobmanager/process/ProcessNotify.h"

namespace brisquel::ui {
class GuiBridge;
}

namespace brisquel::jobmanager {

// Carries a runner's reports to a window on the GUI thread: the handle and the end are
// posted, each line is delivered blocking-queued (the runner's thread waits until the window
// has handled it). `window` is called on the GUI thread only.
//
// The bridge and the window must outlive every runner that reports here; once the bridge is
// shut down, reports are dropped and a waiting line is released.
class BridgedProcessNotify final : public ProcessNotify {
public:
    BridgedProcessNotify(ui::GuiBridge& bridge, ProcessNotify& window) : bridge_(bridge), window_(window) {}

    void OnHandle(pid_t pid, std::uint64_t runner) override;
    void OnLine(std::string_view line, std::uint64_t runner) override;
    void OnFinished(int error, int exitCode, std::uint64_t runner) override;

private:
    ui::GuiBridge& bridge_;
    ProcessNotify& window_;
};

}  // namespace brisquel::jobmanager
