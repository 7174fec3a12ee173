// The write steps, the closing of sessions and the verification of the burner object.
#include <string>

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"

namespace rondelinectrl {

namespace kit = brisquel::burnkit;

namespace {

// Sets the kit-call flag for the length of a burn, grab or verify call of the kit.
class KitCallScope {
public:
    explicit KitCallScope(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    // Sets the flag to false rather than back to its former value, so scopes on the same flag must
    // not be nested: the inner one would clear it while the outer call is still running.
    ~KitCallScope() { flag_ = false; }
    KitCallScope(const KitCallScope&) = delete;
    KitCallScope& operator=(const KitCallScope&) = delete;

private:
    std::atomic<bool>& flag_;
};

}  // namespace

// The index is not checked here; callers have to pass a valid write mode. WriteStep does so by
// asking only for values below 4.
bool CDVDBurnerGrabber::Supports(std::size_t writeMode) const {
    return drive_->writeModes[writeMode] != 0;
}

// Frame for the session-at-once and disc-at-once steps: it checks, announces, runs the kit call
// and turns the exception into a BurnerCode. The call runs before this method returns, which is
// why the callers' lambdas may capture their arguments by reference.
std::uint32_t CDVDBurnerGrabber::WriteStep(std::string_view name, std::string_view failureLine,
                                           std::size_t writeMode,
                                           const std::function<std::int32_t(kit::KitError&)>& call) {
    // The mode is tested before anything is sent, so an unsupported mode ends the step without a
    // start event or log line. A value of 4 or more skips the test.
    if (writeMode < 4 && !Supports(writeMode)) return BurnerCode::ModeNotSupported;
    if (Send(DiscEventKind::StepStarts) == 0) return BurnerCode::Cancelled;
    Log("Starting " + std::string(name));
    // The lambdas use handle_ without a test of their own and depend on this line.
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    InitCallbackVars(2352, 176);
    // The inner block ends the scope right after the kit call, so the flag is already cleared when
    // the failure is logged or the final progress is sent.
    std::int32_t exception;
    {
        KitCallScope scope(kitCall_);
        exception = call(error_);
    }
    if (!KitOk(exception)) {
        Log(failureLine);
        return FailureResult(BurnerCode::KitCallFailed);
    }
    // The write is done by now. A refusal here changes only the result to Cancelled and leaves out
    // the closing log line; the disc stays written.
    if (Send(DiscEventKind::WriteProgress, 100, 0) == 0) return BurnerCode::Cancelled;
    Log("Finished " + std::string(name));
    return BurnerCode::Success;
}

std::uint32_t CDVDBurnerGrabber::SessionAtOnce(std::span<const kit::WriteEntry> session, bool xa,
                                               bool testWrite, bool leaveOpen, int n1, int n2) {
    return WriteStep("SessionAtOnce", "SessionAtOnce Failed.", kit::WriteMode::SessionAtOnce,
                     [&](kit::KitError& e) {
                         NoteCdRomXa(xa);
                         return handle_->SessionAtOnce(session, xa, testWrite, leaveOpen, n1, n2, e);
                     });
}

std::uint32_t CDVDBurnerGrabber::SessionAtOnceRawRawPW(std::string_view image, bool testWrite, int flag1,
                                                       int flag2) {
    // Refused only when the drive shows no session-at-once writing and the further flag is
    // set; nothing sets that flag, so the step runs on every drive.
    if (!Supports(kit::WriteMode::SessionAtOnce) && drive_->furtherFlags[3])
        return BurnerCode::ModeNotSupported;
    // The 4 lies outside the modes that WriteStep tests, so it does not repeat the support check
    // made above.
    return WriteStep("SessionAtOnceRawRawPW", "SessionAtOnceRawRawPW Failed.", 4, [&](kit::KitError& e) {
        return handle_->SessionAtOnceRawRawPW(image, testWrite, 1, 5, flag1, flag2, e);
    });
}

std::uint32_t CDVDBurnerGrabber::DiscAtOnceFromFile(kit::DiscAtOnceForm form,
                                                    std::span<const kit::WriteEntry> tracks, bool xa,
                                                    bool testWrite, int option, int n1, int n2) {
    // One flag picks both the name in the log and the drive mode to be tested, so the two cannot
    // drift apart. The failure line is the same for both forms.
    const bool raw = form == kit::DiscAtOnceForm::RawPW;
    return WriteStep(
        raw ? "DiscAtOnceRawPWFromFile" : "DiscAtOncePQFromFile", "DiscAtOnce Failed.",
        raw ? kit::WriteMode::DiscAtOnceRaw : kit::WriteMode::DiscAtOncePq, [&](kit::KitError& e) {
            NoteCdRomXa(xa);
            return handle_->DiscAtOnceFromFile(form, tracks, xa, testWrite, 0, option, n1, n2, e);
        });
}

std::uint32_t CDVDBurnerGrabber::DiscAtOnceFromTree(kit::DiscAtOnceForm form, bool xa, bool testWrite, int n1,
                                                    int n2) {
    const bool raw = form == kit::DiscAtOnceForm::RawPW;
    return WriteStep(raw ? "DiscAtOnceRawPWFromTree" : "DiscAtOncePQFromTree", "DiscAtOnce Failed.",
                     raw ? kit::WriteMode::DiscAtOnceRaw : kit::WriteMode::DiscAtOncePq,
                     [&](kit::KitError& e) {
                         NoteCdRomXa(xa);
                         // tree_ is dereferenced without a test, so the tree must have been set
                         // before this step is started.
                         return handle_->DiscAtOnceFromTree(form, *tree_, xa, testWrite, 0, n1, n2, e);
                     });
}

// Writes a log line only and changes nothing about the burn. It stays silent unless XA was asked
// for, the kit handle does not write it and the disc is one of the three CD types.
void CDVDBurnerGrabber::NoteCdRomXa(bool xa) {
    if (!xa || !handle_ || handle_->WritesCdRomXa()) return;
    const std::int32_t type = handle_->GetInsertedDiscType();
    if (type != kit::DiscType::CdRom && type != kit::DiscType::CdR && type != kit::DiscType::CdRw) return;
    Log("CD-ROM XA left out: the data is written in Mode 1");
}

// Uses handle_ unchecked, so callers test it first. It opens its own KitCallScope and must
// therefore be called after the caller's scope has ended.
std::uint32_t CDVDBurnerGrabber::CloseSessionStep() {
    std::int32_t exception;
    {
        KitCallScope scope(kitCall_);
        exception = handle_->CloseSession(error_);
    }
    if (KitOk(exception)) return BurnerCode::Success;
    return FailureResult(BurnerCode::CloseFailed);
}

// Writes the table entries from first to last one by one and closes a session whenever the session
// number changes. With sessions 1, 1, 2 there is one close before the third track, and the final
// close follows after the loop. It does not go through WriteStep, since it needs events and closes
// between the kit calls.
std::uint32_t CDVDBurnerGrabber::TrackAtOnceFromFile(int last, int first, bool testWrite, bool leaveOpen,
                                                     int n1, int n2) {
    // Starting from the session of the first track avoids a close before anything has been
    // written.
    int current = tracks_.Entry(first).session;
    int lastNamed = first - 1;
    // Counts the unbroken run of named entries. For first 1 and last 5 with names on tracks 1 to
    // 3, lastNamed becomes 3. The cap at kMaxTrack keeps the look ahead inside the table.
    while (lastNamed < std::min(last, TrackTable::kMaxTrack) && !tracks_.Entry(lastNamed + 1).file.empty()) {
        ++lastNamed;
    }
    Log("Starting TrackAtOnceFromFile");
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    bool xa = false;
    // A single track in mode 2 is enough for the note, which is logged once for the run. The kit
    // call below still gets the XA flag of each track by itself.
    for (int track = first; track <= lastNamed; ++track) xa = xa || tracks_.Entry(track).mode == 2;
    NoteCdRomXa(xa);
    for (int track = first; track <= lastNamed; ++track) {
        const auto& entry = tracks_.Entry(track);
        // A test write closes nothing, not even between sessions.
        if (entry.session != current && !testWrite) {
            if (Send(DiscEventKind::ClosingSession) == 0) return BurnerCode::Cancelled;
            if (const auto result = CloseSessionStep()) return result;
            current = entry.session;
        }
        if (Send(DiscEventKind::TrackProgress, static_cast<std::uint32_t>(last),
                 static_cast<std::uint32_t>(track)) == 0) {
            return BurnerCode::Cancelled;
        }
        std::int32_t exception;
        {
            KitCallScope scope(kitCall_);
            exception = handle_->TrackAtOnceFromFile(entry.file, entry.mode == 2, testWrite,
                                                     track == lastNamed ? leaveOpen : true, n1, n2, error_);
        }
        if (!KitOk(exception)) {
            Log("TrackAtOnce Failed.");
            return FailureResult(BurnerCode::KitCallFailed);
        }
    }
    if (!testWrite) {
        // leaveOpen decides which event is sent, but the close below runs in both cases. Refusing
        // the event returns before the close, so the tracks are written and the session stays
        // open.
        if (Send(leaveOpen ? DiscEventKind::ClosingSession : DiscEventKind::FinalizingDisc) == 0) {
            return BurnerCode::Cancelled;
        }
        // The padding setting belongs to the kit object, not to this step. It is saved, switched
        // off for the close and put back before the result is tested, so a failed close restores
        // it too.
        const bool padding = env_.kit->GetDvdPadding();
        env_.kit->SetDvdPadding(false);
        const auto result = CloseSessionStep();
        env_.kit->SetDvdPadding(padding);
        if (result) return result;
    }
    Log("Finished TrackAtOnceFromFile");
    return BurnerCode::Success;
}

// Writes one tree as a single track, then closes the session unless this is a test write. The tree
// comes from the caller, unlike in DiscAtOnceFromTree, which uses tree_.
std::uint32_t CDVDBurnerGrabber::TrackAtOnceFromTree(kit::KitTree& tree, bool xa, bool testWrite,
                                                     bool leaveOpen, int n1, int n2) {
    if (Send(DiscEventKind::StepStarts) == 0) return BurnerCode::Cancelled;
    Log("Starting TrackAtOnceFromTree");
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    NoteCdRomXa(xa);
    const std::uint64_t size = tree.SizeBytes();
    std::int32_t exception;
    {
        KitCallScope scope(kitCall_);
        exception = handle_->TrackAtOnceFromTree(tree, xa, testWrite, leaveOpen, n1, n2, error_);
    }
    if (!KitOk(exception)) {
        Log("TrackAtOnce Failed.");
        return FailureResult(BurnerCode::KitCallFailed);
    }
    if (!testWrite) {
        if (leaveOpen &&
            (Send(DiscEventKind::ClosingSession) == 0 || Send(DiscEventKind::FinalizingDisc) == 0)) {
            return BurnerCode::Cancelled;
        }
        const bool padding = env_.kit->GetDvdPadding();
        // Padding is on for trees up to and including 1 GiB (0x40000000 bytes) and off above that.
        // The size was taken before the write, and the former setting returns after the close,
        // whatever its result.
        env_.kit->SetDvdPadding(size <= 0x40000000ull);
        const auto result = CloseSessionStep();
        env_.kit->SetDvdPadding(padding);
        if (result) return result;
    }
    Log("Finished TrackAtOnceFromTree");
    return BurnerCode::Success;
}

// Compares tracks 1 to count with the files named in the table and stops at the first mismatch or
// failure. The names must still be those the disc was written from.
std::uint32_t CDVDBurnerGrabber::VerifyFiles(int count, bool reloadFirst) {
    Log("Starting VerifyFiles");
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    if (reloadFirst) {
        Eject();
        Load(-1);
    }
    kit::TocInformation toc;
    // Read after the optional reload, so it describes the disc as loaded again. The result of Load
    // is not looked at; a disc that did not come back shows up as a failure from here on.
    if (!KitOk(handle_->GetTOCInformation(toc, error_), true)) return BurnerCode::TocFailed;
    for (int track = 1; track <= count; ++track) {
        if (Send(DiscEventKind::TrackProgress, static_cast<std::uint32_t>(count),
                 static_cast<std::uint32_t>(track)) == 0) {
            return BurnerCode::Cancelled;
        }
        kit::TrackInformation info;
        if (!KitOk(handle_->GetTrackInformation(static_cast<std::uint32_t>(track), info, error_), true)) {
            return BurnerCode::TrackInfoFailed;
        }
        // Tracks count from 1, the list from 0. Audio tracks are skipped, but only after their
        // track information could be read. A track beyond the end of the list is verified like
        // data.
        const auto index = static_cast<std::size_t>(track - 1);
        if (index < toc.tracks.size() && toc.tracks[index].audio) continue;
        SafeReading(true);
        std::uint32_t lastBlock = 0;
        std::int32_t exception;
        {
            KitCallScope scope(kitCall_);
            exception =
                handle_->VerifyFile(tracks_.Entry(track).file, info.startAddress, lastBlock, 1, error_);
        }
        // Switched off before the result is tested, so the failure return below does not leave
        // safe reading on.
        SafeReading(false);
        if (!KitOk(exception)) {
            // Printed as a signed number: a value of 0xFFFFFFFF appears in the log as -1 instead
            // of 4294967295.
            Log("Last LBA read: " + std::to_string(static_cast<std::int32_t>(lastBlock)));
            return FailureResult(BurnerCode::VerifyFailed);
        }
    }
    Log("Finished VerifyFiles");
    return BurnerCode::Success;
}

// Checks the tree against one track, from that track's start address. No table of contents is
// needed and no track progress is sent from here, so this method has no cancel point of its own.
std::uint32_t CDVDBurnerGrabber::VerifyTree(kit::KitTree& tree, bool reloadFirst, int track) {
    Log("Starting VerifyTree");
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    if (reloadFirst) {
        Eject();
        Load(-1);
    }
    kit::TrackInformation info;
    if (!KitOk(handle_->GetTrackInformation(static_cast<std::uint32_t>(track), info, error_), true)) {
        return BurnerCode::TrackInfoFailed;
    }
    SafeReading(true);
    std::uint32_t lastBlock = 0;
    std::int32_t exception;
    {
        KitCallScope scope(kitCall_);
        exception = handle_->VerifyTree(tree, info.startAddress, lastBlock, 1, error_);
    }
    SafeReading(false);
    if (!KitOk(exception)) {
        Log("Last LBA read: " + std::to_string(static_cast<std::int32_t>(lastBlock)));
        return FailureResult(BurnerCode::VerifyFailed);
    }
    Log("Finished VerifyTree");
    return BurnerCode::Success;
}

}  // namespace rondelinectrl
