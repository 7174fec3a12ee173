#pragma once

#include <optional>
#include <string>

#include "jobmanager/run/SourceDriveClaim.h"

namespace brisquel::jobmanager {

class RunUi;
class UnitQueue;

// What the holder of the source drive is called in a message: "the source drive sr1 is in use
// by the unit Corbel 2's disc-to-disc job" (the number of the drive or the unit where the
// window has no name for it). GUI thread.
std::string SourceDriveInUseText(const RunUi& ui, const SourceDriveClaim::Holder& holder);

// GO's check of a unit's queue against the source drive: when the queue has an enabled
// disc-to-disc row and another unit's running job holds the drive, the message that refuses
// GO, naming the drive and that unit; nothing otherwise. GUI thread.
std::optional<std::string> SourceDriveRefusal(UnitQueue& queue, int unit, const SourceDriveClaim& claim,
                                              const RunUi& ui);

}  // namespace brisquel::jobmanager
