#include "sim/unit/UnitSet.h"

#include "platform/devices/DeviceDescription.h"
#include "sim/unit/UnitDescription.h"

namespace brisquel::sim {

UnitSet::UnitSet(Options options, Clock& clock) : options_(std::move(options)) {
    for (std::size_t i = 0; i < options_.burners.size(); ++i) {
        VirtualUnit::Options unit;
        unit.folder = options_.folder / UnitFolderName(i);
        unit.burners = options_.burners[i];
        unit.actionMs = options_.actionMs;
        unit.busy = options_.busy;
        unit.resetProgram = options_.resetProgram;
        unit.serial = VirtualPrinterSerial(static_cast<int>(i) + 1);
        // A path-like prefix, as udev ids are paths: the last part stays the node's own name.
        unit.idPrefix = "unit" + std::to_string(i + 1) + "/";
        unit.describe = [this](std::string* error) { return WriteDescription(error); };
        units_.push_back(std::make_unique<VirtualUnit>(std::move(unit), clock));
    }
}

UnitSet::~UnitSet() {
    Stop();
}

bool UnitSet::Start(std::string* error) {
    if (units_.empty() || units_.size() > static_cast<std::size_t>(kMaxUnits)) {
        if (error) *error = "one process serves 1 to " + std::to_string(kMaxUnits) + " units";
        return false;
    }
    for (auto& unit : units_) {
        {
            // A unit's start writes the description as its last step, its ports open by then.
            std::lock_guard lock(mutex_);
            ++started_;
        }
        if (!unit->Start(true, error)) return false;
    }
    return true;
}

void UnitSet::Stop() {
    for (auto& unit : units_) unit->Stop();
}

bool UnitSet::WriteDescription(std::string* error) {
    // One writer at a time: a bridge reset of one unit rewrites the file with every unit.
    std::lock_guard lock(mutex_);
    std::vector<UnitPorts> ports;
    for (std::size_t i = 0; i < started_; ++i) ports.push_back(units_[i]->Ports());
    return devices::SaveDeviceDescription(DescriptionPath(), DescribeUnits(ports), error);
}

}  // namespace brisquel::sim
