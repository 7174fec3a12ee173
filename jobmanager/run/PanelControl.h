#pragma once

#include <optional>
#include <string>

namespace brisquel::jobmanager {

// Identifiers of the main dialog's job panel controls that the run lays out.
enum PanelControlId : int {
    kIdQuantityLabel = 1033,
    kIdUntilEmpty = 1157,
    kIdQuantityEdit = 1002,
    kIdQuantitySpin = 1150,
    kIdFileGroup = 1064,
    kIdFileEdit = 1003,
    kIdFileButton = 1005,
    kIdProjectButton = 1004,
    kIdOptions = 1017,
    kIdFormatLabel = 1020,
    kIdFormatList = 1022,
    kIdMediaLabel = 1182,
    kIdMediaList = 1067,
    kIdLabelGroup = 1066,
    kIdLabelEdit = 1006,
    kIdSelectLabel = 1008,
    kIdDesignerButton = 1007,
    kIdSourceDriveLabel = 1155,
    kIdSourceDriveList = 1154,
    kIdEjectButton = 1156,
    kIdExecuteOncePer = 1070,
    kIdExecutePerDisc = 1068,
    kIdExecutePerTrack = 1069,
    kIdFirstJobTypeRadio = 1127,  // nine radios, 1127 to 1135
};

// How a control is to be set: shown or hidden, and where given, enabled and captioned.
// A field left empty is not changed.
struct ControlState {
    bool shown = false;
    std::optional<bool> enabled;
    std::optional<std::string> caption;
    bool operator==(const ControlState&) const = default;
};

}  // namespace brisquel::jobmanager
