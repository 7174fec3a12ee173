#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brisquel::jobmanager {

struct JobRecord;

// The label file handed over for a disc whose result is `result`: a burn failure (0x20000)
// follows the job's FailedBurn, any other failure (0x40000) its FailedOther — the job's
// label, "reject.prn" or "blank.prn" from the data folder, or the job's own printer file —
// and every other result the job's label. Nothing for a failure setting outside 0-3.
std::optional<std::string> ChooseLabelFile(std::uint32_t result, const JobRecord& job,
                                           const std::filesystem::path& dataFolder);

}  // namespace brisquel::jobmanager
