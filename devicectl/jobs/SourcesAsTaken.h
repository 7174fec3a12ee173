#pragma once

#include <cstdint>

namespace rondelinectrl {

class JobEngine;

// Before a blank is taken for the next disc of a run: the run's sources must still be as its
// first disc took them (CDVDBurnerGrabber::SourcesChanged), else that disc would hold other
// bytes than the discs made before it. Gives 0 when they are; else the refusal every further
// blank would meet (a source that cannot be read as the run took it, 0xE0000), with the line
// naming the file in the event log. The discs already made stay as they are.
std::uint32_t SourcesChangedRefusal(JobEngine& engine, std::int32_t nextDisc);

}  // namespace rondelinectrl
