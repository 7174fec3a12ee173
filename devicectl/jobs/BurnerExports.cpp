// The exports of a unit's burners: the drive object, tray workers, disc and track facts,
// speeds, the data tree and the burn starts. Each works on burner 0 to 3 of a unit in use;
// any other index gives the failure result and touches nothing.

#include "devicectl/burner/DiscInfoOutputs.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/UnitExport.h"

using namespace rondelinectrl;

namespace {

// A unit in use and a burner index within it.
CPrinterData* UnitWithBurner(int32_t device, int32_t burner) {
    // The burner index is tested first, so a bad one gives null before the unit is looked up.
    // Callers then have one pointer to test for both conditions: burner 4 gives null even when the
    // unit itself is in use.
    return IsBurnerIndex(burner) ? UnitInUse(device) : nullptr;
}

// What a burner gives when there is none to ask: no tray status, the burner's failure word.
constexpr uint32_t kNoTrayStatus = 255;
// dllGetDiscLastRetVal uses this both as its RunExport fallback and for a bad index, so the caller
// reads a failure word in either case.
constexpr uint32_t kNoBurnerResult = BurnerResult::OtherFailure;

}  // namespace

// The null test comes first in the condition, so CreateBurner is called just for a valid pair. A 0
// can mean a bad index or a drive that could not be made; the caller cannot tell which from the
// result.
extern "C" int32_t dllCreateBurner(int32_t device, int32_t burner, uint32_t bufferSize) noexcept {
    return RunExport("dllCreateBurner", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitWithBurner(device, burner);
        return unit && unit->CreateBurner(burner, bufferSize) ? 1 : 0;
    });
}

// There is no result to return, so a bad index ends here silently: the disc record is not called
// and the caller must not wait for a report.
extern "C" void dllLoadBurner(int32_t device, int32_t burner, uintptr_t context,
                              DiscCallbackRecord disc) noexcept {
    RunExport("dllLoadBurner", [&] {
        if (CPrinterData* unit = UnitWithBurner(device, burner)) unit->LoadBurner(burner, context, disc);
    });
}

// Follows dllLoadBurner: the unit gets the context and the disc record, and a bad index ends
// without a report.
extern "C" void dllEjectBurner(int32_t device, int32_t burner, uintptr_t context,
                               DiscCallbackRecord disc) noexcept {
    RunExport("dllEjectBurner", [&] {
        if (CPrinterData* unit = UnitWithBurner(device, burner)) unit->EjectBurner(burner, context, disc);
    });
}

// Asks the drive object itself, not the unit. The 0 for a missing drive is also the RunExport
// fallback.
extern "C" int32_t dllGetInsertedDiscType(int32_t device, int32_t burner) noexcept {
    return RunExport("dllGetInsertedDiscType", 0, [&]() -> int32_t {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        return drive ? drive->GetInsertedDiscType() : 0;
    });
}

// The tray status comes from the unit. A caller must test for 255 before it reads the value as a
// status, since that is the answer for a bad index.
extern "C" uint32_t dllGetBurnerStatus(int32_t device, int32_t burner) noexcept {
    return RunExport("dllGetBurnerStatus", kNoTrayStatus, [&]() -> uint32_t {
        CPrinterData* unit = UnitWithBurner(device, burner);
        return unit ? unit->GetBurnerStatus(burner) : kNoTrayStatus;
    });
}

// With no drive the outputs are not written at all, so the caller should set them to known values
// before the call.
extern "C" void dllGetDiscInfo(int32_t device, int32_t burner, int32_t* hasData, uint32_t* volumeSerial,
                               char* driveLetter, uint32_t driveLetterCapacity, char* volumeLabel,
                               uint32_t volumeLabelCapacity, uint64_t* discBytes, char* timeStamp,
                               uint32_t timeStampCapacity, char* cdTextArtist, uint32_t cdTextArtistCapacity,
                               char* cdTextTitle, uint32_t cdTextTitleCapacity,
                               int32_t* trackCount) noexcept {
    RunExport("dllGetDiscInfo", [&] {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        if (drive == nullptr) return;
        // The outputs go over by position, and many neighbours share a type, such as the text
        // pointers and their capacities. A swapped pair would still compile and put a text or a
        // length in the wrong place, so keep this order in step with the structure.
        PassDiscInfo(*drive, {hasData, volumeSerial, driveLetter, driveLetterCapacity, volumeLabel,
                              volumeLabelCapacity, discBytes, timeStamp, timeStampCapacity, cdTextArtist,
                              cdTextArtistCapacity, cdTextTitle, cdTextTitleCapacity, trackCount});
    });
}

// Reads one entry of the drive's track table and copies it into the caller's outputs. The track
// number goes to Entry as given. When there is no drive, no output is written.
extern "C" void dllGetTrackInfo(int32_t device, int32_t burner, char* file, uint32_t fileCapacity,
                                char* second, uint32_t secondCapacity, char* third, uint32_t thirdCapacity,
                                int32_t track, int32_t* mode, int32_t* session,
                                uint64_t* sizeBytes) noexcept {
    RunExport("dllGetTrackInfo", [&] {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        if (drive == nullptr) return;
        const TrackEntry& entry = drive->Tracks().Entry(track);
        CopyText(entry.file, file, fileCapacity);
        // The second and third texts are given as empty whatever the entry holds, so a caller
        // cannot read CD text back through them.
        CopyText("", second, secondCapacity);
        CopyText("", third, thirdCapacity);
        SetOutput(mode, entry.mode);
        SetOutput(session, entry.session);
        SetOutput(sizeBytes, entry.size);
    });
}

// Goes through the unit, while dllGetTrackInfo reads from the drive. The size arrives as two
// 32-bit values and is passed on that way; dllGetTrackInfo hands it back as one 64-bit value.
extern "C" void dllSetTrackInfo(int32_t device, int32_t burner, const char* file, const char* cdTextArtist,
                                const char* cdTextTitle, int32_t track, int32_t mode, int32_t session,
                                uint32_t sizeLow, uint32_t sizeHigh) noexcept {
    RunExport("dllSetTrackInfo", [&] {
        CPrinterData* unit = UnitWithBurner(device, burner);
        if (unit == nullptr) return;
        unit->SetTrackInfo(burner, TextArgument(file), TextArgument(cdTextArtist), TextArgument(cdTextTitle),
                           track, mode, session, sizeLow, sizeHigh);
    });
}

// A 1 says that a drive was found and given the speeds. It does not say that the drive accepted
// them, because no outcome of SetDriveSpeeds is looked at here.
extern "C" uint32_t dllSetDriveSpeeds(int32_t device, int32_t burner, uint32_t cdRead, uint32_t cdWrite,
                                      uint32_t audioRead, uint32_t audioWrite, uint32_t dvdRead,
                                      uint32_t dvdWrite) noexcept {
    return RunExport("dllSetDriveSpeeds", 0u, [&]() -> uint32_t {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        if (drive == nullptr) return 0;
        drive->SetDriveSpeeds(cdRead, cdWrite, audioRead, audioWrite, dvdRead, dvdWrite);
        return 1;
    });
}

// Passes on the drive's own answer; 0 is also what a missing drive gives.
extern "C" uint32_t dllCancelBurnGrab(int32_t device, int32_t burner) noexcept {
    return RunExport("dllCancelBurnGrab", 0u, [&]() -> uint32_t {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        return drive ? drive->CancelBurnGrab() : 0;
    });
}

// Reads the result kept for this burner by the unit, not by a call on the drive.
extern "C" uint32_t dllGetDiscLastRetVal(int32_t device, int32_t burner) noexcept {
    return RunExport("dllGetDiscLastRetVal", kNoBurnerResult, [&]() -> uint32_t {
        CPrinterData* unit = UnitWithBurner(device, burner);
        return unit ? unit->GetDiscLastRetVal(burner) : kNoBurnerResult;
    });
}

// Called from inside disc event 85: the texts and the nodes pass to the tree unchanged.
extern "C" int32_t dllTreeAdd(int32_t device, int32_t burner, const char* sourcePath, const char* nameOnDisc,
                              uintptr_t parentNode, uintptr_t* newNode) noexcept {
    // The 0u-style fallbacks elsewhere match unsigned results; this one is a signed 0 because the
    // lambda returns int32_t.
    return RunExport("dllTreeAdd", 0, [&]() -> int32_t {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        // A node needs a name on the disc, so a null one is refused here. A null sourcePath is let
        // through and reaches TreeAdd as null, since it does not pass through TextArgument as the
        // texts of the other exports do. On this early return newNode is not written.
        if (drive == nullptr || nameOnDisc == nullptr) return 0;
        return drive->TreeAdd(sourcePath, nameOnDisc, parentNode, newNode) ? 1 : 0;
    });
}

// Works on the tree held by the same drive that dllTreeAdd fills, so the nodes must be added
// before this call for the image to contain them. A 0 stands for a missing drive as well as for a
// failed build.
extern "C" int32_t dllTreeBuildImage(int32_t device, int32_t burner, const char* volumeLabel,
                                     const char* second, const char* third, uint32_t startAddress) noexcept {
    return RunExport("dllTreeBuildImage", 0, [&]() -> int32_t {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        if (drive == nullptr) return 0;
        return drive->TreeBuildImage(TextArgument(volumeLabel), TextArgument(second), TextArgument(third),
                                     startAddress)
                   ? 1
                   : 0;
    });
}

// Talks to the drive directly, where the three burn exports below hand a BurnStartValues to the
// unit.
extern "C" void dllSessionAtOnce(int32_t device, int32_t burner, uintptr_t context, int32_t ejectAfter,
                                 const char* imagePath, int32_t testWrite, int32_t checkFlag, int32_t flag1,
                                 int32_t flag2, int32_t safeReadingFixed, DiscCallbackRecord disc) noexcept {
    RunExport("dllSessionAtOnce", [&] {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        if (drive == nullptr) return;
        // The burn values must be set before the worker starts. StartWorker gets just the disc
        // record, the context and the function to run, so the worker has to find everything else
        // on the drive.
        drive->InitSAO(ejectAfter, TextArgument(imagePath), testWrite, checkFlag, flag1, flag2,
                       safeReadingFixed);
        drive->StartWorker(disc, context, &CDVDBurnerGrabber::RunSessionAtOnceThread);
    });
}

// Collects the arguments into a BurnStartValues and lets the unit start the burn. The tree fields
// and xa have no argument here and stay as the structure's own initial values.
extern "C" void dllBurnFromFile(int32_t device, int32_t burner, uintptr_t context, int32_t ejectAfter,
                                int32_t testWrite, int32_t leaveOpen, int32_t verifyAfter, int32_t verifyOnly,
                                int32_t checkCapacity, int32_t discAtOnce, int32_t safeReadingFixed,
                                DiscCallbackRecord disc) noexcept {
    RunExport("dllBurnFromFile", [&] {
        CPrinterData* unit = UnitWithBurner(device, burner);
        if (unit == nullptr) return;
        // Filling the fields by name guards against mixing up the long row of int32_t arguments,
        // which the compiler could not tell apart by type.
        BurnStartValues values;
        values.ejectAfter = ejectAfter;
        values.testWrite = testWrite;
        values.leaveOpen = leaveOpen;
        values.verifyAfter = verifyAfter;
        values.verifyOnly = verifyOnly;
        values.checkCapacity = checkCapacity;
        values.discAtOnceOption = discAtOnce;
        values.safeReadingFixed = safeReadingFixed;
        unit->BurnFromFile(burner, context, values, disc);
    });
}

// Takes the tree values and the xa flag in addition to the burn flags. There is no checkCapacity
// argument, so that field keeps its initial value.
extern "C" void dllBurnFromTree(int32_t device, int32_t burner, uintptr_t context, int32_t ejectAfter,
                                int32_t treeValue1, int32_t treeValue2, int32_t treeFlag, int32_t xaFlag,
                                int32_t testWrite, int32_t leaveOpen, int32_t verifyAfter, int32_t verifyOnly,
                                int32_t discAtOnce, int32_t safeReadingFixed,
                                DiscCallbackRecord disc) noexcept {
    RunExport("dllBurnFromTree", [&] {
        CPrinterData* unit = UnitWithBurner(device, burner);
        if (unit == nullptr) return;
        BurnStartValues values;
        values.ejectAfter = ejectAfter;
        values.treeValue1 = treeValue1;
        values.treeValue2 = treeValue2;
        values.treeFlag = treeFlag;
        // The one field here, besides discAtOnceOption below, whose name differs from its
        // argument.
        values.xa = xaFlag;
        values.testWrite = testWrite;
        values.leaveOpen = leaveOpen;
        values.verifyAfter = verifyAfter;
        values.verifyOnly = verifyOnly;
        values.discAtOnceOption = discAtOnce;
        values.safeReadingFixed = safeReadingFixed;
        unit->BurnFromTree(burner, context, values, disc);
    });
}

// Takes both tree values and checkCapacity, as this burn combines the two other kinds. leaveOpen
// and xa have no argument and keep their initial values, so a caller cannot choose them for a
// mixed burn.
extern "C" void dllBurnMixed(int32_t device, int32_t burner, uintptr_t context, int32_t ejectAfter,
                             int32_t treeValue1, int32_t treeValue2, int32_t treeFlag, int32_t testWrite,
                             int32_t verifyAfter, int32_t verifyOnly, int32_t checkCapacity,
                             int32_t discAtOnce, int32_t safeReadingFixed, DiscCallbackRecord disc) noexcept {
    RunExport("dllBurnMixed", [&] {
        CPrinterData* unit = UnitWithBurner(device, burner);
        if (unit == nullptr) return;
        BurnStartValues values;
        values.ejectAfter = ejectAfter;
        values.treeValue1 = treeValue1;
        values.treeValue2 = treeValue2;
        values.treeFlag = treeFlag;
        values.testWrite = testWrite;
        values.verifyAfter = verifyAfter;
        values.verifyOnly = verifyOnly;
        values.checkCapacity = checkCapacity;
        values.discAtOnceOption = discAtOnce;
        values.safeReadingFixed = safeReadingFixed;
        unit->BurnMixed(burner, context, values, disc);
    });
}

// Gives no sign of whether a drive was there; a caller that needs to know can read the state back
// with dllGetCurrentAIN.
extern "C" void dllEnableAIN(int32_t device, int32_t burner) noexcept {
    RunExport("dllEnableAIN", [&] {
        if (CDVDBurnerGrabber* drive = BurnerInUse(device, burner)) drive->EnableAIN();
    });
}

// The counterpart of dllEnableAIN, with the same silent return when there is no drive.
extern "C" void dllDisableAIN(int32_t device, int32_t burner) noexcept {
    RunExport("dllDisableAIN", [&] {
        if (CDVDBurnerGrabber* drive = BurnerInUse(device, burner)) drive->DisableAIN();
    });
}

// A 0 can come from the drive or from a missing drive, so it does not prove that the burner
// exists.
extern "C" int32_t dllGetCurrentAIN(int32_t device, int32_t burner) noexcept {
    return RunExport("dllGetCurrentAIN", 0, [&]() -> int32_t {
        CDVDBurnerGrabber* drive = BurnerInUse(device, burner);
        return drive ? drive->GetCurrentAIN() : 0;
    });
}
