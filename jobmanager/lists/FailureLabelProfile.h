#pragma once

#include "jobmanager/jobs/JobRecord.h"
#include "platform/settings/Key.h"

namespace brisquel::lists {

// The user's "Settings" key of the job manager's profile.
settings::Key SettingsProfileKey();

// The failure-label choices a new queue row starts with: "FailedBurn" (default 1),
// "FailedOther" (default 2), "FailedBurnPRN" and "FailedOtherPRN" (default empty) of the key.
jobmanager::FailureLabelDefaults ReadFailureLabelDefaults(const settings::Key& key);

}  // namespace brisquel::lists
