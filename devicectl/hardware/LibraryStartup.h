#pragma once

#include "devicectl/hardware/UnitStartup.h"

namespace rondelinectrl {

// The library's start-up state over the machine's parts: the device tree (udev, or the
// description file BRISQUEL_DEVICE_TREE names), the installed units file, the default
// scheduler, the installed robot firmware images and the library's unit records.
UnitStartup& LibraryStartup();

}  // namespace rondelinectrl
