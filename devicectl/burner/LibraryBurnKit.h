#pragma once

#include "devicectl/burner/ExternalDrive.h"
#include "platform/burnkit/BurnKit.h"

namespace rondelinectrl {

// The device library's burning kit (the Linux kit), started and shut down by the library's
// application object, and the external drive that works on it. Both live for the process.
brisquel::burnkit::BurnKit& LibraryBurnKit();
ExternalDrive& LibraryExternalDrive();

}  // namespace rondelinectrl
