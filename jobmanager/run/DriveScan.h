#pragma once

#include <string>
#include <vector>

class CRondelineDLL;

namespace brisquel::jobmanager {

class RunUi;

// The optical drives offered as disc-to-disc sources. Scanned on demand, only while none has
// been found: a scan that finds nothing is repeated at the next request. GUI thread.
class DriveScan {
public:
    DriveScan(CRondelineDLL& dll, RunUi& ui) : dll_(dll), ui_(ui) {}

    // Scans when no drive has been found yet, showing "Please wait while we scan for
    // available drives." meanwhile. True when this call rebuilt the list (drives found).
    bool ScanIfNone();
    int Count() const { return count_; }
    // Drive names as the library gives them, a leading "\\.\" removed.
    const std::vector<std::string>& Drives() const { return drives_; }

private:
    CRondelineDLL& dll_;
    RunUi& ui_;
    int count_ = 0;
    std::vector<std::string> drives_;
};

}  // namespace brisquel::jobmanager
