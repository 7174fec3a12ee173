/*
 * Creates the kit and the external drive on first use. Building the drive's environment constructs
 * the kit first, so at process exit the kit is destroyed after the drive that uses it.
 */
#include "devicectl/burner/LibraryBurnKit.h"

#include "devicectl/exports/LibraryApp.h"
#include "platform/burnkit/LinuxBurnKit.h"

namespace rondelinectrl {

brisquel::burnkit::BurnKit& LibraryBurnKit() {
    static brisquel::burnkit::LinuxBurnKit kit;
    return kit;
}

ExternalDrive& LibraryExternalDrive() {
    static ExternalDrive drive([] {
        BurnerEnvironment environment;
        environment.kit = &LibraryBurnKit();
        environment.log = [](int device, std::string_view text) { LibraryApp().WriteEventLog(device, text); };
        return environment;
    }());
    return drive;
}

}  // namespace rondelinectrl
