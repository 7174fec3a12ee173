#pragma once

#include <cstdint>

#include "driver/plugins/monitor/BidiSession.h"

namespace brisquel::monitor {

// What the session does after a status dialog of its job has ended with `result`. A Cancel (2)
// on the tray-jam or paper-out dialog cancels the job: the cancel dialog comes up and the job
// is deleted. On a model that deletes directly (feature 16) the jam's Cancel only deletes; the
// second tray's dialog does this only on models with a second tray (feature 6). Anything else
// changes nothing.
void FollowUpDialogResult(BidiSession& session, std::uint32_t dialogId, std::int32_t result);

}  // namespace brisquel::monitor
