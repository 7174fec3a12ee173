/*
 * Reads the setting on every call, so a change takes effect without a restart of the program.
 */
#include "designer/controls/UnitsSetting.h"

#include "platform/settings/Key.h"

namespace brisquel::designer {

int UnitsSetting() {
    const auto units =
        settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\Settings").GetDword("Units");
    return units.value_or(1) == 0 ? 0 : 1;
}

}  // namespace brisquel::designer
