// Exports of the external drive, and the burning kit's start with the library.
#include "devicectl/burner/LibraryBurnKit.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/exports/LibraryApp.h"

using namespace rondelinectrl;

namespace {

// The application object starts the kit in InitInstance, which runs when the library is
// loaded; the hooks must be in place before that, so this object is made ahead of the
// library's default-priority objects.
struct BurnKitRegistration {
    BurnKitRegistration() {
        LibraryApp().SetBurnKitHooks(
            {[] { return LibraryBurnKit().Start(); }, [] { LibraryBurnKit().Shutdown(); }});
    }
};
__attribute__((init_priority(1000))) const BurnKitRegistration registration;

}  // namespace

extern "C" uint32_t dllSetExtDriveSpeeds(uint32_t cdRead, uint32_t cdWrite, uint32_t audioRead,
                                         uint32_t audioWrite, uint32_t dvdRead, uint32_t dvdWrite) noexcept {
    return RunExport("dllSetExtDriveSpeeds", 0u, [&] {
        LibraryExternalDrive().Burner().SetDriveSpeeds(cdRead, cdWrite, audioRead, audioWrite, dvdRead,
                                                       dvdWrite);
        return 1u;
    });
}

extern "C" int32_t dllGetExtInsertedDiscType() noexcept {
    return RunExport("dllGetExtInsertedDiscType", 0,
                     [] { return LibraryExternalDrive().Burner().GetInsertedDiscType(); });
}

extern "C" uint32_t dllGetExtBurnerStatus() noexcept {
    return RunExport("dllGetExtBurnerStatus", 255u, [] { return LibraryExternalDrive().Status(); });
}

extern "C" void dllGetExtTrackInfo(char* file, uint32_t fileCapacity, char* second, uint32_t secondCapacity,
                                   char* third, uint32_t thirdCapacity, int32_t track, int32_t* mode,
                                   int32_t* session, uint64_t* sizeBytes) noexcept {
    RunExport("dllGetExtTrackInfo", [&] {
        const auto& entry = LibraryExternalDrive().Burner().Tracks().Entry(track);
        CopyText(entry.file, file, fileCapacity);
        CopyText("", second, secondCapacity);
        CopyText("", third, thirdCapacity);
        SetOutput(mode, entry.mode);
        SetOutput(session, entry.session);
        SetOutput(sizeBytes, entry.size);
    });
}

extern "C" void dllSetExtTrackInfo(int32_t, int32_t, const char* file, const char* cdTextArtist,
                                   const char* cdTextTitle, int32_t track, int32_t mode, int32_t session,
                                   uint32_t sizeLow, uint32_t sizeHigh) noexcept {
    RunExport("dllSetExtTrackInfo", [&] {
        auto& tracks = LibraryExternalDrive().Burner().Tracks();
        tracks.SetTrackInfo(file ? file : "", session, mode, track, sizeLow, sizeHigh);
        tracks.SetCDTextArtist(cdTextArtist ? cdTextArtist : "", track);
        tracks.SetCDTextTitle(cdTextTitle ? cdTextTitle : "", track);
    });
}

extern "C" uint32_t dllCancelExtBurnGrab() noexcept {
    return RunExport("dllCancelExtBurnGrab", 0u,
                     [] { return LibraryExternalDrive().Burner().CancelBurnGrab(); });
}

extern "C" uint32_t dllGetExtDiscLastRetVal() noexcept {
    return RunExport("dllGetExtDiscLastRetVal", 0u,
                     [] { return LibraryExternalDrive().Burner().GetLastRetVal(); });
}
