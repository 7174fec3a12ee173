#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/Spooler.h"

namespace brisquel::test {

// A spooler that knows no printer and no job and takes nothing: a test's fake derives from it
// and answers only what its code under test asks.
class NullSpooler : public spooler::Spooler {
public:
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view, std::string*) override { return {}; }
    std::optional<std::vector<spooler::JobInfo>> ListJobs(std::string_view, std::string*) override {
        return {};
    }
    bool HoldJob(int, std::string*) override { return false; }
    bool ReleaseJob(int, std::string*) override { return false; }
    std::optional<int> SubmitRaw(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                 std::string*) override {
        return {};
    }
};

}  // namespace brisquel::test
