/*
 * Builds the library's single UnitStartup on the first call and returns that same object
 * afterwards. Its parts are function statics as well, and StartupParts holds plain pointers to
 * them.
 */
#include "devicectl/hardware/LibraryStartup.h"

#include "devicectl/burner/LibraryBurnKit.h"
#include "devicectl/exports/LibraryApp.h"
#include "devicectl/robot/FirmwareImageFolder.h"
#include "platform/devices/OpenDeviceTree.h"
#include "platform/spooler/CupsSpooler.h"

namespace rondelinectrl {

UnitStartup& LibraryStartup() {
    static CHardware hardware([] { return brisquel::devices::OpenDeviceTree(); });
    static DriveTable drives;
    static FirmwareImageFolder images(FirmwareImageFolder::DefaultFolder());
    // Declared after the statics it points at: they are destroyed in reverse order, so startup
    // goes first.
    static UnitStartup startup([] {
        StartupParts parts;
        parts.hardware = &hardware;
        parts.drives = &drives;
        parts.units = &Units();
        // Called by each search, not once, so an edited units file takes effect at the next
        // dllGetFirstPrinter.
        parts.loadModels = [] {
            std::vector<std::string> warnings;
            UnitModelTable table = LoadUnitModels(DefaultUnitModelsFile(), &warnings);
            for (const auto& warning : warnings) LibraryApp().DebugTrace(warning);
            return table;
        };
        parts.spooler = std::make_shared<brisquel::spooler::CupsSpooler>();
        parts.driveQuery.kit = &LibraryBurnKit();
        parts.driveQuery.log = [](int device, std::string_view text) {
            LibraryApp().WriteEventLog(device, text);
        };
        parts.images = &images;
        return parts;
    }());
    return startup;
}

}  // namespace rondelinectrl
