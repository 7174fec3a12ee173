#pragma once

#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/jobs/LoadPrompter.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

// Reading job (.vkj) and queue (.vkq) files into new queue rows. The caller adds one
// enabled row per returned job, in order, each below the one before, and then shows the
// last one in the job panel.
namespace brisquel::jobmanager {

inline constexpr std::string_view kUnsupportedFileQuestion =
    "This file does not appear to be a supported Trundlebay file!\r\nTry to load anyway?";
inline constexpr std::string_view kCorruptJobMessage = "Job file appears to be corrupt.\r\nLoad failed.";
inline constexpr std::string_view kIncompatibleQueueMessage =
    "Queue file is corrupt or incompatible.\r\nLoad failed.";
inline constexpr std::string_view kCorruptQueueMessage = "Queue file appears to be corrupt.\r\nLoad failed.";

struct JobLoadResult {
    // True when the file was read, also when the prompter was shown a corrupt-file message;
    // false when it could not be opened or the user declined an unknown tag.
    bool read = false;
    // The jobs for new rows: each starts as NewJobRecord (run result 0, enabled) and takes
    // the stored fields from the file. Never a half-read job.
    std::vector<JobRecord> jobs;
};

// A file whose tag is neither version is read as the 1.0 form once the prompter's question
// is answered Yes. A job that cannot be read whole is dropped with the corrupt-file message.
JobLoadResult LoadJob(const std::filesystem::path& path, const FailureLabelDefaults& defaults,
                      LoadPrompter& prompter);
JobLoadResult LoadJobBytes(std::span<const std::uint8_t> bytes, const FailureLabelDefaults& defaults,
                           LoadPrompter& prompter);

// A queue with a count of 0 or less loads nothing. When a job cannot be read whole, the
// corrupt-file message is shown once and the jobs before it are kept.
JobLoadResult LoadQueue(const std::filesystem::path& path, const FailureLabelDefaults& defaults,
                        LoadPrompter& prompter);
JobLoadResult LoadQueueBytes(std::span<const std::uint8_t> bytes, const FailureLabelDefaults& defaults,
                             LoadPrompter& prompter);

}  // namespace brisquel::jobmanager
