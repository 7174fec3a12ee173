#include "devicectl/jobs/SourcesAsTaken.h"

#include <string>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

std::uint32_t SourcesChangedRefusal(JobEngine& engine, std::int32_t nextDisc) {
    const std::string notStarted = "Disc " + std::to_string(nextDisc) + " not started, the run ends: ";
    if (const std::string change = engine.Burner(0).SourcesChanged(); !change.empty()) {
        engine.Log(notStarted + change);
        return BurnerCode::ReadFilesFailed;
    }
    // The caller holds the job's record made at GO: the library's own record (the tracks taken
    // as the run started, the files its first disc added) was taken later, so what changed in
    // between only the caller can see.
    if (engine.SendDisc(DiscEventKind::SourcesBeforeBlank, static_cast<std::uint32_t>(nextDisc)) ==
        CallbackAnswer::No) {
        engine.Log(notStarted + "a source is no longer as it was when the job was started");
        return BurnerCode::ReadFilesFailed;
    }
    return 0;
}

}  // namespace rondelinectrl
