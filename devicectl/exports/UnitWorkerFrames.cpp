#include "devicectl/exports/UnitWorkerFrames.h"

#include <stdexcept>

#include "devicectl/exports/ExportBoundary.h"

namespace rondelinectrl {

UnitWorkerFrames::UnitWorkerFrames(std::int32_t device) : robot_(lock_, device) {
    for (std::size_t i = 0; i < burners_.size(); ++i) {
        burners_[i] = std::make_unique<DiscWorkerFrame>(lock_, device, static_cast<std::int32_t>(i));
    }
}

DiscWorkerFrame& UnitWorkerFrames::Burner(std::int32_t burner) {
    if (!IsBurnerIndex(burner)) throw std::out_of_range("burner index out of range");
    return *burners_[static_cast<std::size_t>(burner)];
}

std::atomic<bool>& UnitWorkerFrames::BurnerBusy(std::int32_t burner) {
    if (!IsBurnerIndex(burner)) throw std::out_of_range("burner index out of range");
    return burnerBusy_[static_cast<std::size_t>(burner)];
}

}  // namespace rondelinectrl
