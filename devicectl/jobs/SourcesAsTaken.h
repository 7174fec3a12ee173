#pragma once

#include <cstdint>

namespace rondelinectrl {

class JobEngine;

// Before a blank is taken for a disc of a run, the first one included: the run's sources must
// still be as its first disc took them (CDVDBurnerGrabber::SourcesChanged: the tracks, image or
// folder taken as the run started, the data files its first disc added), and as the caller
// recorded them at GO (DiscEventKind::SourcesBeforeBlank), else the disc would hold other bytes
// than the job asked for. Gives 0 when they are; else the refusal every further blank would
// meet (a source that cannot be read as the run took it, 0xE0000), with a line in the event
// log. The discs already made stay as they are.
std::uint32_t SourcesChangedRefusal(JobEngine& engine, std::int32_t nextDisc);

}  // namespace rondelinectrl
