// Exports of the external drive, and the burning kit's start with the library.
#include "devicectl/burner/DiscInfoOutputs.h"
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
    // Only the two lambdas are handed over here. The kit is a function-local static of
    // LibraryBurnKit(), so it is constructed at the first call of that function and not by this
    // registration.
    BurnKitRegistration() {
        LibraryApp().SetBurnKitHooks(
            {[] { return LibraryBurnKit().Start(); }, [] { LibraryBurnKit().Shutdown(); }});
    }
};
// A lower init_priority number is constructed earlier, and objects without the attribute come
// after all numbered ones. The 1000 therefore puts this object ahead of them whatever the link
// order of the source files.
__attribute__((init_priority(1000))) const BurnKitRegistration registration;

}  // namespace

// The 1 says that SetDriveSpeeds came back without throwing, not that the drive took the speeds,
// since nothing the call may report is looked at. The function is noexcept, like the other exports
// here, so an exception that got past RunExport would end the process.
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

// The 255 given to RunExport is the same value Status() uses for a running worker or an unreadable
// tray, so callers have one code for "no state known". Other results are 0 to 3: a closed tray
// with a disc gives 2, an open tray without one gives 1.
extern "C" uint32_t dllGetExtBurnerStatus() noexcept {
    return RunExport("dllGetExtBurnerStatus", 255u, [] { return LibraryExternalDrive().Status(); });
}

extern "C" void dllGetExtTrackInfo(char* file, uint32_t fileCapacity, char* second, uint32_t secondCapacity,
                                   char* third, uint32_t thirdCapacity, int32_t track, int32_t* mode,
                                   int32_t* session, uint64_t* sizeBytes) noexcept {
    RunExport("dllGetExtTrackInfo", [&] {
        // The track number is handed on as the caller gave it, so which numbers are valid is
        // decided by Entry.
        const auto& entry = LibraryExternalDrive().Burner().Tracks().Entry(track);
        CopyText(entry.file, file, fileCapacity);
        CopyText("", second, secondCapacity);
        CopyText("", third, thirdCapacity);
        SetOutput(mode, entry.mode);
        SetOutput(session, entry.session);
        SetOutput(sizeBytes, entry.size);
    });
}

// The first two arguments are not read, but they hold the places of those that follow for callers
// of this C interface. The size comes in two 32-bit halves, while dllGetExtTrackInfo gives it back
// as one 64-bit number: 5,000,000,000 bytes is high 1 and low 705,032,704.
extern "C" void dllSetExtTrackInfo(int32_t, int32_t, const char* file, const char* cdTextArtist,
                                   const char* cdTextTitle, int32_t track, int32_t mode, int32_t session,
                                   uint32_t sizeLow, uint32_t sizeHigh) noexcept {
    RunExport("dllSetExtTrackInfo", [&] {
        auto& tracks = LibraryExternalDrive().Burner().Tracks();
        // SetTrackInfo takes session before mode, the reverse of this export's own parameters.
        // Both are int32_t, so a mix-up would compile without a word.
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

// Eject, load, burn and grab share the drive's single worker, and a request made while one runs
// starts no second one. Nothing is returned here, so a caller that needs to know beforehand can
// ask dllGetExtBurnerStatus, which gives 255 while a worker runs.
extern "C" void dllEjectExtBurner(uintptr_t context, DiscCallbackRecord disc) noexcept {
    RunExport("dllEjectExtBurner", [&] {
        LibraryExternalDrive().Burner().StartWorker(disc, context, &CDVDBurnerGrabber::RunEjectThread);
    });
}

// Takes the same route as the eject and differs only in the member function that the worker is
// given to run.
extern "C" void dllLoadExtBurner(uintptr_t context, DiscCallbackRecord disc) noexcept {
    RunExport("dllLoadExtBurner", [&] {
        LibraryExternalDrive().Burner().StartWorker(disc, context, &CDVDBurnerGrabber::RunLoadThread);
    });
}

extern "C" void dllExtBurnFromFile(uintptr_t context, int32_t ejectAfter, int32_t testWrite,
                                   int32_t leaveOpen, int32_t verifyAfter, int32_t verifyOnly,
                                   int32_t checkCapacity, int32_t discAtOnce, int32_t safeReadingFixed,
                                   DiscCallbackRecord disc) noexcept {
    RunExport("dllExtBurnFromFile", [&] {
        CDVDBurnerGrabber& drive = LibraryExternalDrive().Burner();
        // StartWorker is given only the disc record, the context and the function to run, so the
        // burn options have to be stored in the burner by InitBurn before the worker starts. All
        // eight are plain int32_t passed by position, so their order must be kept by hand.
        drive.InitBurn(ejectAfter, testWrite, leaveOpen, verifyAfter, verifyOnly, checkCapacity, discAtOnce,
                       safeReadingFixed);
        drive.StartWorker(disc, context, &CDVDBurnerGrabber::RunBurnFromFileThread);
    });
}

// As the unit's tree burn: the tree flag counts as 0 or 1, and the capacity is not checked.
extern "C" void dllExtBurnFromTree(uintptr_t context, int32_t ejectAfter, int32_t treeValue1,
                                   int32_t treeValue2, int32_t treeFlag, int32_t xaFlag, int32_t testWrite,
                                   int32_t leaveOpen, int32_t verifyAfter, int32_t verifyOnly,
                                   int32_t discAtOnce, int32_t safeReadingFixed,
                                   DiscCallbackRecord disc) noexcept {
    RunExport("dllExtBurnFromTree", [&] {
        CDVDBurnerGrabber& drive = LibraryExternalDrive().Burner();
        // InitTree wants the XA flag first, although this export receives it after the tree flag.
        // Any nonzero tree flag becomes 1, so 7 and -1 both count as 1. Like the options, the tree
        // values must be in place before StartWorker.
        drive.InitTree(xaFlag, treeValue1, treeValue2, treeFlag != 0 ? 1 : 0);
        drive.InitBurn(ejectAfter, testWrite, leaveOpen, verifyAfter, verifyOnly, 0, discAtOnce,
                       safeReadingFixed);
        drive.StartWorker(disc, context, &CDVDBurnerGrabber::RunBurnFromTreeThread);
    });
}

// As the unit's mixed burn: an XA tree, and the disc left open for it.
extern "C" void dllExtBurnMixed(uintptr_t context, int32_t ejectAfter, int32_t treeValue1, int32_t treeValue2,
                                int32_t treeFlag, int32_t testWrite, int32_t verifyAfter, int32_t verifyOnly,
                                int32_t checkCapacity, int32_t discAtOnce, int32_t safeReadingFixed,
                                DiscCallbackRecord disc) noexcept {
    RunExport("dllExtBurnMixed", [&] {
        CDVDBurnerGrabber& drive = LibraryExternalDrive().Burner();
        // The leading 1 stands where the tree burn passes its xaFlag, and the 1 in the InitBurn
        // call below stands in leaveOpen's place, which is why this export has no parameter for
        // either. The capacity check, fixed at 0 in the tree burn, is the caller's choice here.
        drive.InitTree(1, treeValue1, treeValue2, treeFlag != 0 ? 1 : 0);
        drive.InitBurn(ejectAfter, testWrite, 1, verifyAfter, verifyOnly, checkCapacity, discAtOnce,
                       safeReadingFixed);
        drive.StartWorker(disc, context, &CDVDBurnerGrabber::RunBurnMixedThread);
    });
}

// Filled as the unit's disc information for every disc.
extern "C" void dllGetExtDiscInfo(int32_t* hasData, uint32_t* volumeSerial, char* driveLetter,
                                  uint32_t driveLetterCapacity, char* volumeLabel,
                                  uint32_t volumeLabelCapacity, uint64_t* discBytes, char* timeStamp,
                                  uint32_t timeStampCapacity, char* cdTextArtist,
                                  uint32_t cdTextArtistCapacity, char* cdTextTitle,
                                  uint32_t cdTextTitleCapacity, int32_t* trackCount) noexcept {
    RunExport("dllGetExtDiscInfo", [&] {
        // The braces fill DiscInfoOutputs by position, so this list must follow the order of its
        // fields, each text pointer directly before its capacity. PassDiscInfo reads the four
        // numbers before it writes them, so the caller has to set them beforehand: a trackCount
        // preset to -1 is still -1 afterwards if the reading finds no count.
        PassDiscInfo(LibraryExternalDrive().Burner(),
                     {hasData, volumeSerial, driveLetter, driveLetterCapacity, volumeLabel,
                      volumeLabelCapacity, discBytes, timeStamp, timeStampCapacity, cdTextArtist,
                      cdTextArtistCapacity, cdTextTitle, cdTextTitleCapacity, trackCount});
    });
}
