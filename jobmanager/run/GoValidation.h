#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jobmanager/jobs/JobRecord.h"

namespace brisquel::jobmanager {

class UnitQueue;

// The check GO makes before it starts anything: every enabled row with a record, top to
// bottom, by its JobMode (files open, projects load, folders usable) and then by its Invalid
// flag, which a row that has it is refreshed for first (a file restored since the row's last
// refresh no longer stops GO). Returns the message of the first failing row, or nothing when all pass.
// queueMode is "Settings"/"Queue" != 0 (it picks the "One of the selected ..." wording).
//
// Changes rows as it goes, and keeps the changes on failure: a data burn whose file ends
// ".vkd" (any case) becomes JobMode 2; a checked folder gets a trailing "/". Paths keep their
// case. GUI thread.
std::optional<std::string> ValidateForGo(UnitQueue& queue, bool queueMode);

// The JobMode a job runs with: a data burn (1 or 2) of a ".vkd" file (any case) is the burn
// of that data project's file tree (2); any other job keeps its mode. The go thread applies
// it to the copy it runs, since the panel's commit at GO writes the data-burn position back
// as 1 after the validation.
std::int32_t RunJobMode(const JobRecord& job);

}  // namespace brisquel::jobmanager
