#include "devicectl/jobs/SourcesAsTaken.h"

#include <string>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

std::uint32_t SourcesChangedRefusal(JobEngine& engine, std::int32_t nextDisc) {
    const std::string change = engine.Burner(0).SourcesChanged();
    if (change.empty()) return 0;
    engine.Log("Disc " + std::to_string(nextDisc) + " not started, the run ends: " + change);
    return BurnerCode::ReadFilesFailed;
}

}  // namespace rondelinectrl
