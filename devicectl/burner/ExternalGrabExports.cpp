// The external drive's track grab: the rip set-up, then the worker unless one runs; its
// events carry device 5.
#include "devicectl/burner/LibraryBurnKit.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"

using namespace rondelinectrl;

extern "C" void dllGrabExtTracks(uintptr_t context, const char* ripFolder, int32_t safeReadingFixed,
                                 DiscCallbackRecord disc) noexcept {
    RunExport("dllGrabExtTracks", [&] {
        auto& burner = LibraryExternalDrive().Burner();
        burner.InitRip(ripFolder ? ripFolder : "", safeReadingFixed);
        burner.StartWorker(disc, context, &CDVDBurnerGrabber::RunGrabTracks);
    });
}
