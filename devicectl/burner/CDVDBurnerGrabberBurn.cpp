// The burns of the burner object: options, the data tree, the five burns and their workers.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "platform/burnkit/CdSessionLayout.h"

namespace rondelinectrl {

namespace kit = brisquel::burnkit;

// Turns the settings stored by the Init methods into finished discs. A Run...Thread method passes
// a Body method to RunWorker; the Body hands the stored options to its burn through BurnFrame,
// which loads the disc, burns, ejects and judges the outcome. The burns prepare the drive, compare
// the data with the free blocks, write, verify and report the end, though BurnMDS neither compares
// nor verifies. They share options_, tree_, tracks_, speeds_ and error_, so the matching Init
// method must run before the burn that reads its values. A non-zero result code ends a burn and is
// passed up.
void CDVDBurnerGrabber::InitBurn(int ejectAfter, int testWrite, int leaveOpen, int verifyAfter,
                                 int verifyOnly, int checkCapacity, int discAtOnceOption,
                                 int safeReadingFixed) {
    options_ = {ejectAfter != 0, testWrite != 0,     leaveOpen != 0,   verifyAfter != 0,
                verifyOnly != 0, checkCapacity != 0, discAtOnceOption, safeReadingFixed};
}

// Only stored here: xa is tested against zero when a tree is built or burned, and the three values
// go to the kit in TreeCreate.
void CDVDBurnerGrabber::InitTree(int xa, int value1, int value2, int value3) {
    treeOptions_ = {xa, value1, value2, value3};
}

// These settings are separate from options_: the image burn reads its test and eject flags from
// sao_, so calling InitBurn does not change them. The path is copied into a string, so the
// caller's view need not outlive the call.
void CDVDBurnerGrabber::InitSAO(int ejectAfter, std::string_view imagePath, int testWrite, int checkFlag,
                                int flag1, int flag2, int safeReadingFixed) {
    sao_ = {ejectAfter != 0, testWrite != 0, std::string(imagePath), checkFlag,
            flag1,           flag2,          safeReadingFixed};
}

// Fills only the four text fields; BurnDVDVideo adds the sources and the record itself just before
// it has the image made.
void CDVDBurnerGrabber::InitDVDVideo(std::string_view folder, std::string_view label,
                                     std::string_view publisher, std::string_view application) {
    dvdVideo_.folder = folder;
    dvdVideo_.label = label;
    dvdVideo_.publisher = publisher;
    dvdVideo_.application = application;
}

// Makes an empty tree that calls back into this object through the raw this pointer, so the object
// has to outlive the tree. Success reported without a tree still counts as a failure.
bool CDVDBurnerGrabber::TreeCreate() {
    if (!IsUpStart()) return false;
    // The previous tree goes first, so a failed creation cannot leave old content behind to be
    // burned. BurnMixed relies on this when it makes its tree a second time.
    tree_.reset();
    if (!KitOk(env_.kit->CreateTree(&CDVDBurnerGrabber::KitCallback, this, treeOptions_.value1, 0,
                                    treeOptions_.value2, treeOptions_.value3, tree_, error_)) ||
        !tree_)
        return false;
    if (jobSources_) tree_->TakeSourcesInto(jobSources_);
    return true;
}

// Works only while tree_ exists, that is between TreeCreate and FreeTree; the burns free their
// tree as they return, so a node value must not be kept for a later burn.
bool CDVDBurnerGrabber::TreeAdd(const char* source, std::string_view name, std::uintptr_t parent,
                                std::uintptr_t* node) {
    if (!IsUpStart() || !tree_) return false;
    return KitOk(tree_->Add(source, name, parent, node, error_));
}

// The level is read back from the tree and the xa setting comes from InitTree, so the caller gives
// only the names and the address where the image will start on the disc.
bool CDVDBurnerGrabber::TreeBuildImage(std::string_view label, std::string_view second,
                                       std::string_view third, std::uint32_t startAddress) {
    if (!IsUpStart() || !tree_) return false;
    return KitOk(tree_->BuildImage(startAddress, tree_->GetLevel(), treeOptions_.xa != 0, label, second,
                                   third, error_));
}

// Asks the callback side to fill the tree that TreeCreate has just made and passes on the address
// where the data will begin. An answer of 0 is a refusal. tree_ is tested after the report, so a
// tree lost during the call also counts as a failure.
bool CDVDBurnerGrabber::AskForTree(std::uint32_t startAddress) {
    // Nobody can fill the tree without a record: that is a failure, not an empty disc.
    constexpr std::uint32_t kNoRecord = 0xFFFFFFFF;
    const std::uint32_t answer = frame_.Report(DiscEventKind::FillDataTree, startAddress, 0, kNoRecord);
    return answer != kNoRecord && answer != 0 && tree_;
}

// --- preparation ---

std::uint32_t CDVDBurnerGrabber::PrepareDrive(bool& dvd, kit::DiscInformation* discOut) {
    // Readiness is tested before the handle is used for anything else, and its code is returned as
    // it is, so the caller learns why the drive cannot work.
    if (const auto result = TestUnitReady()) return result;
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    bool supported = false, enabled = false;
    // Read before underrun protection is switched on below, so drive_ records the state in which
    // the drive was found.
    if (KitOk(handle_->GetBUP(supported, enabled, error_))) {
        drive_->underrunProtection = {static_cast<std::uint8_t>(supported),
                                      static_cast<std::uint8_t>(enabled)};
    }
    // The results of this call and the next are dropped on purpose of the flow: a drive that
    // refuses either setting still goes on to burn.
    KitOk(handle_->SetBUP(true, error_));
    KitOk(handle_->SetSpeeds(kit::kFastestSpeed, kit::kFastestSpeed, error_));
    // Read back after the fastest speeds were asked for, so drive_ holds what the drive reports
    // rather than what was requested. ChooseSpeeds later sets the speeds for the burn itself.
    kit::Speeds speeds;
    if (KitOk(handle_->GetSpeeds(speeds, error_))) {
        drive_->speeds = {speeds.maxRead, speeds.maxWrite, speeds.currentRead, speeds.currentWrite};
    }
    kit::DiscInformation disc;
    if (!KitOk(handle_->GetDiscInformation(disc, error_))) return BurnerCode::DiscInfoFailed;
    if (discOut) *discOut = disc;
    kit::TocInformation toc;
    // A table of contents that cannot be read gives dvd = false and is no error here. Callers
    // therefore cannot take false as proof of a CD; BurnDVDVideo also asks for the inserted disc
    // type.
    dvd = KitOk(handle_->GetTOCInformation(toc, error_), true) && toc.dvd;
    return BurnerCode::Success;
}

// speeds_ holds read and write pairs: slots 0 and 1 for CD data, 2 and 3 for audio, 4 and 5 for
// DVD, and 6 and 7 for the pair in use. An audio CD gives pair = 2, so slots 2 and 3 are copied to
// 6 and 7. DVD wins over audio when both are set.
void CDVDBurnerGrabber::ChooseSpeeds(bool dvd, bool audio) {
    const std::size_t pair = dvd ? 4 : audio ? 2 : 0;
    speeds_[6] = speeds_[pair];
    speeds_[7] = speeds_[pair + 1];
    KitOk(handle_->SetSpeeds(speeds_[6], speeds_[7], error_));
    kit::Speeds speeds;
    if (KitOk(handle_->GetSpeeds(speeds, error_))) {
        drive_->speeds = {speeds.maxRead, speeds.maxWrite, speeds.currentRead, speeds.currentWrite};
    }
}

// A blank disc is accepted without a look at the track facts. An appendable one also needs at
// least one free block, and every other status is refused.
bool CDVDBurnerGrabber::TakesASession(const kit::DiscInformation& disc, const kit::TrackInformation& next) {
    if (disc.discStatus == kit::kDiscBlank) return true;
    return disc.discStatus == kit::kDiscAppendable && next.freeBlocks > 0;
}

// The facts are zeroed before the read, so values from an earlier call do not linger in info when
// the drive refuses. BurnMixed reuses the same variable after its first session.
bool CDVDBurnerGrabber::ReadNextWritable(kit::TrackInformation& info) {
    info = {};
    return KitOk(handle_->GetTrackInformation(kit::kNextWritableTrack, info, error_), true);
}

// Entry 0 holds the text for the disc as a whole, and entries from 1 upwards belong to the tracks.
void CDVDBurnerGrabber::CdText(int track) {
    const auto& entry = tracks_.Entry(track);
    handle_->SetCDTextItem(track, entry.cdTextArtist, entry.cdTextTitle);
}

// Answers whether the CD-Text calls may be made. With no text at all the answer is true without
// asking the drive, so the log line appears only when titles are really lost.
bool CDVDBurnerGrabber::CdTextFits(int count) {
    bool any = false;
    // Starts at 0 to include the disc's own title and runs through count itself; it stops at the
    // first entry with an artist or a title.
    for (int track = 0; track <= count && !any; ++track) {
        const auto& entry = tracks_.Entry(track);
        any = !entry.cdTextArtist.empty() || !entry.cdTextTitle.empty();
    }
    if (!any || handle_->TakesCdText()) return true;
    // The titles are worth less than the disc: it is burned without them.
    Log("CD-Text left out: the medium in the drive cannot hold it");
    return false;
}

// Checks each audio track and replaces its file size in sum with the room it takes on the disc.
// The caller must have added every entry.size first and must compare sum with the capacity only
// afterwards.
std::uint32_t CDVDBurnerGrabber::CheckAudioTracks(int count, bool dvd, std::uint64_t& sum) {
    // A CD track plays at least 4 seconds: 300 sectors of 2352 bytes.
    constexpr std::uint64_t kSectorBytes = 2352;
    constexpr std::uint64_t kShortestTrack = 300 * kSectorBytes;
    for (int track = 1; track <= count; ++track) {
        const auto& entry = tracks_.Entry(track);
        // Only entries of mode 0 are audio; others keep their file size in sum unchanged. One
        // audio entry is enough to refuse a DVD.
        if (entry.mode != 0) continue;
        if (dvd) return BurnerCode::ExpectedCd;
        // Anything else would go onto the disc as a data track among the audio tracks.
        const std::optional<std::uint64_t> bytes =
            AcceptsAudioFile(entry.file) ? AudioStreamSize(entry.file) : std::nullopt;
        if (!bytes) {
            // A file gone since the project was checked is missing, not of another format.
            std::error_code failure;
            // The link itself is looked up, not its target, so a link that points nowhere still
            // counts as present. The overload with an error code keeps a failed lookup from
            // throwing.
            const bool gone = !std::filesystem::exists(std::filesystem::symlink_status(entry.file, failure));
            Log((gone ? "Track file missing: " : "Not CD audio (44.1 kHz, 16-bit stereo PCM): ") +
                entry.file);
            return BurnerCode::ReadFilesFailed;
        }
        // The limit is 705,600 bytes of sound: a stream of exactly that length passes, one byte
        // less is refused.
        if (*bytes < kShortestTrack) {
            Log("Track shorter than 4 seconds: " + entry.file);
            return BurnerCode::ReadFilesFailed;
        }
        // Each begun audio sector counts as 2048 bytes, so sum can be compared with free blocks
        // times 2048. A 705,644-byte file with 705,600 bytes of sound leaves sum at 705,644 -
        // 705,644 + 300 * 2048 = 614,400, which is 300 blocks. The min keeps the unsigned
        // subtraction from wrapping below zero.
        sum = sum - std::min(sum, entry.size) + (*bytes + kSectorBytes - 1) / kSectorBytes * 2048;
    }
    return BurnerCode::Success;
}

// --- burns ---

std::uint32_t CDVDBurnerGrabber::BurnFromFile(bool testWrite, bool leaveOpen, bool verifyAfter,
                                              bool verifyOnly, int option, int n1, int n2) {
    // Comes before the first read of tracks_, since everything below counts, checks and writes
    // from that table.
    TakeStartedTracks();
    bool dvd = false;
    kit::DiscInformation disc;
    if (const auto result = PrepareDrive(dvd, &disc)) return result;
    kit::TrackInformation next;
    if (!verifyOnly && !ReadNextWritable(next)) return BurnerCode::DiscNotBlank;
    // Tracks written after the end of a closed disc would be there, and no reader would see them.
    if (!verifyOnly && !TakesASession(disc, next)) return BurnerCode::DiscNotBlank;
    // Address 0 means an empty disc and allows the at-once writes; any other value means
    // appending. With verify only nothing is written, and 0 keeps the disc from being counted as
    // one that held data.
    const std::uint32_t start = verifyOnly ? 0 : next.nextWritableAddress;
    discHeldData_ = start != 0;

    int count = 0;
    std::uint64_t sum = 0;
    int highestSession = 0;
    bool mixedModes = false;
    // The list ends at the first entry without a file: with tracks 1, 2 and 4 filled, count is 2
    // and track 4 is not burned. The limit is tested first, so no entry past kMaxTrack is read.
    for (int track = 1; track <= TrackTable::kMaxTrack && !tracks_.Entry(track).file.empty(); ++track) {
        const auto& entry = tracks_.Entry(track);
        ++count;
        sum += entry.size;
        highestSession = std::max(highestSession, entry.session);
        if (entry.mode != tracks_.Entry(1).mode) mixedModes = true;
    }
    if (count == 0) return BurnerCode::NoTracks;
    // Has to stand before the capacity test, because it turns the audio part of sum from file
    // bytes into disc blocks.
    if (const auto refused = CheckAudioTracks(count, dvd, sum)) return refused;
    ChooseSpeeds(dvd, tracks_.Entry(1).mode == 0);
    // The block count is widened before the multiplication, as 2,097,152 blocks of 2048 bytes
    // already exceed 32 bits.
    if (!verifyOnly && options_.checkCapacity && sum > std::uint64_t{next.freeBlocks} * 2048) {
        return BurnerCode::CapacityTooSmall;
    }
    // Power calibration is done only for a real write. Its result is not checked, so a drive
    // without it can still burn.
    if (!testWrite && !verifyOnly) KitOk(handle_->SendOPC(error_));

    // Remembers for VerifyFiles whether an at-once write was made; it stays false for
    // track-at-once and for verify only.
    bool atOnce = false;
    std::uint32_t result = BurnerCode::Success;
    if (dvd) {
        if (!verifyOnly) {
            InitCallbackVars(2048, 1385);
            result = TrackAtOnceFromFile(count, 1, testWrite, leaveOpen, n1, n2);
        }
    } else if (!verifyOnly) {
        const bool cdText = CdTextFits(count);
        // Disc-at-once writes and closes the whole disc in one go, so it is chosen only for an
        // empty disc that is to be closed, with one session and one track mode. Anything else
        // takes one of the branches below.
        if (start == 0 && !leaveOpen && highestSession <= 1 && !mixedModes) {
            if (cdText) CdText(0);
            std::vector<kit::WriteEntry> table;
            for (int track = 1; track <= count; ++track) {
                if (cdText) CdText(track);
                table.push_back({tracks_.Entry(track).file, nullptr});
            }
            // The raw form is taken when the drive supports it, otherwise the PQ form.
            const auto form = Supports(kit::WriteMode::DiscAtOnceRaw) ? kit::DiscAtOnceForm::RawPW
                                                                      : kit::DiscAtOnceForm::PQ;
            result = DiscAtOnceFromFile(form, table, tracks_.Entry(1).mode == 2, testWrite, option, n1, n2);
            atOnce = true;
        } else if (start == 0) {
            if (cdText) CdText(0);
            std::vector<kit::WriteEntry> table;
            // Declared outside the loop because its final value is where the next step goes on.
            // With five tracks of one mode in sessions 1, 1, 2, 2, 3 the loop writes 1 and 2 into
            // the table and leaves track at 3.
            int track = 1;
            for (; track <= count && tracks_.Entry(track).session <= 1 &&
                   tracks_.Entry(track).mode == tracks_.Entry(1).mode;
                 ++track) {
                if (cdText) CdText(track);
                table.push_back({tracks_.Entry(track).file, nullptr});
            }
            // Tracks the first session cannot hold (a later session, or another mode) follow
            // by track-at-once; none is dropped.
            const bool more = track <= count;
            // The first session stays open while tracks remain, even if the caller wants a closed
            // disc, or nothing could be added after it. The track-at-once call below then gets the
            // caller's own leaveOpen.
            result = SessionAtOnce(table, tracks_.Entry(1).mode == 2, testWrite, leaveOpen || more, n1, n2);
            atOnce = true;
            if (result == BurnerCode::Success && more) {
                InitCallbackVars(2352, 176);
                result = TrackAtOnceFromFile(count, track, testWrite, leaveOpen, n1, n2);
            }
        } else {
            InitCallbackVars(2352, 176);
            result = TrackAtOnceFromFile(count, 1, testWrite, leaveOpen, n1, n2);
        }
    }
    if (result) return result;
    // The callback values are set afresh before verifying; the at-once branches do not set them
    // here.
    InitCallbackVars(dvd ? 2048 : 2352, dvd ? 1385 : 176);
    // A test write leaves nothing on the disc to compare, so it skips the verify even when one was
    // asked for.
    if ((verifyAfter || verifyOnly) && !testWrite) {
        if (const auto verified = VerifyFiles(count, atOnce)) return verified;
    }
    // An answer of 0 turns the result into Cancelled, although the disc has been written by then.
    if (Send(DiscEventKind::DiscFinished) == 0) return BurnerCode::Cancelled;
    return BurnerCode::Success;
}

// Burns one data tree. The tree is filled only after the start address is known, because that
// address is sent along with the request.
std::uint32_t CDVDBurnerGrabber::BurnFromTree(bool xa, bool testWrite, bool leaveOpen, bool verifyAfter,
                                              bool verifyOnly, int n1, int n2) {
    bool dvd = false;
    kit::DiscInformation disc;
    if (const auto result = PrepareDrive(dvd, &disc)) return result;
    ChooseSpeeds(dvd, false);
    kit::TrackInformation next;
    if (!verifyOnly && !ReadNextWritable(next)) return BurnerCode::DiscNotBlank;
    // A session after the end of a closed disc would be there, and no reader would see it.
    if (!verifyOnly && !TakesASession(disc, next)) return BurnerCode::DiscNotBlank;
    const std::uint32_t start = verifyOnly ? 0 : next.nextWritableAddress;
    discHeldData_ = start != 0;
    // Made for verify only as well, since the tree is what the disc is compared with.
    if (!TreeCreate()) return BurnerCode::ReadFilesFailed;
    // Frees the tree on each way out below, including the early returns, so no return needs to do
    // it.
    struct TreeGuard {
        CDVDBurnerGrabber& b;
        ~TreeGuard() { b.FreeTree(); }
    } guard{*this};
    if (!AskForTree(start)) {
        return BurnerCode::ReadFilesFailed;
    }
    if (!verifyOnly && options_.checkCapacity && tree_->SizeBytes() > std::uint64_t{next.freeBlocks} * 2048) {
        return BurnerCode::CapacityTooSmall;
    }
    if (!testWrite && !verifyOnly) KitOk(handle_->SendOPC(error_));
    bool atOnce = false;
    std::uint32_t result = BurnerCode::Success;
    if (!verifyOnly) {
        // DVDs and appended sessions go track-at-once. An empty CD takes session-at-once if it
        // stays open and disc-at-once if it is closed.
        if (dvd || start != 0) {
            InitCallbackVars(dvd ? 2048 : 2352, dvd ? 1385 : 176);
            result = TrackAtOnceFromTree(*tree_, xa, testWrite, leaveOpen, n1, n2);
        } else if (leaveOpen) {
            // The entry only borrows the tree; tree_ keeps ownership and must stay alive until the
            // write returns.
            const kit::WriteEntry entry{"", tree_.get()};
            result = SessionAtOnce(std::span(&entry, 1), xa, testWrite, true, n1, n2);
            atOnce = true;
        } else {
            const auto form = Supports(kit::WriteMode::DiscAtOnceRaw) ? kit::DiscAtOnceForm::RawPW
                                                                      : kit::DiscAtOnceForm::PQ;
            result = DiscAtOnceFromTree(form, xa, testWrite, n1, n2);
            atOnce = true;
        }
    }
    if (result) return result;
    if ((verifyAfter || verifyOnly) && !testWrite) {
        InitCallbackVars(dvd ? 2048 : 2352, dvd ? 1385 : 176);
        // A tree appended to a disc that already held data is its last track, not track 1.
        int track = 1;
        kit::TocInformation toc;
        // With two tracks already on the disc, the table now lists three and track becomes 3. If
        // the table cannot be read, the number stays 1.
        if (start != 0 && KitOk(handle_->GetTOCInformation(toc, error_), true) && !toc.tracks.empty()) {
            track = static_cast<int>(toc.tracks.size());
        }
        if (const auto verified = VerifyTree(*tree_, !dvd && atOnce, track)) return verified;
    }
    if (Send(DiscEventKind::DiscFinished) == 0) return BurnerCode::Cancelled;
    return BurnerCode::Success;
}

// Writes the audio tracks as a first session and the data tree as a second, which closes the disc.
// Audio is written first, so the place of the data has to be worked out beforehand.
std::uint32_t CDVDBurnerGrabber::BurnMixed(bool testWrite, bool verifyAfter, bool verifyOnly, int option,
                                           int n1, int n2) {
    (void)option;
    TakeStartedTracks();
    bool dvd = false;
    if (const auto result = PrepareDrive(dvd)) return result;
    ChooseSpeeds(dvd, false);
    kit::TrackInformation next;
    if (!ReadNextWritable(next)) return BurnerCode::TrackInfoFailed;
    if (next.nextWritableAddress != 0) return BurnerCode::DiscNotBlank;
    const int count = tracks_.Count();
    std::uint64_t sum = 0;
    for (int track = 1; track <= count; ++track) sum += tracks_.Entry(track).size;
    if (count == 0) return BurnerCode::NoTracks;
    if (const auto refused = CheckAudioTracks(count, dvd, sum)) return refused;
    // Set up before either TreeCreate call, so it frees whichever tree is current when the method
    // returns.
    struct TreeGuard {
        CDVDBurnerGrabber& b;
        ~TreeGuard() { b.FreeTree(); }
    } guard{*this};
    // The data goes into a second session, after the first one's lead-out and its own
    // lead-in, and takes at least a track's shortest length. Its tree is made before the
    // audio is written, so a disc that cannot hold both sessions is refused untouched.
    const std::uint64_t audioSectors = (sum + 2047) / 2048;
    // For two audio tracks of 300 sectors sum is 1,228,800, audioSectors is 600, and the data
    // starts 600 sectors plus the gap after the first writable address.
    const std::uint64_t dataStart = next.nextWritableAddress + audioSectors + kit::SessionGapSectors(1);
    if (!verifyOnly) {
        if (!TreeCreate() || !AskForTree(static_cast<std::uint32_t>(dataStart)))
            return BurnerCode::ReadFilesFailed;
        // Sizes are rounded up to whole sectors: 2,049 bytes take 2. The lower bound then lifts a
        // small tree to the shortest track.
        const std::uint64_t dataSectors =
            std::max<std::uint64_t>((tree_->SizeBytes() + 2047) / 2048, kit::kShortestCdTrackSectors);
        if (options_.checkCapacity && dataStart - next.nextWritableAddress + dataSectors > next.freeBlocks)
            return BurnerCode::CapacityTooSmall;
    }
    if (!testWrite && !verifyOnly) KitOk(handle_->SendOPC(error_));
    if (!verifyOnly) {
        const bool cdText = CdTextFits(count);
        if (cdText) CdText(0);
        std::vector<kit::WriteEntry> table;
        for (int track = 1; track <= count; ++track) {
            if (cdText) CdText(track);
            table.push_back({tracks_.Entry(track).file, nullptr});
        }
        // The session is left open so that the data can follow.
        if (const auto result = SessionAtOnce(table, false, testWrite, true, n1, n2)) return result;
        // The earlier facts describe the disc before the audio went on, so address and free blocks
        // are read again.
        if (!ReadNextWritable(next)) return BurnerCode::TrackInfoFailed;
        if (next.nextWritableAddress == 0) return BurnerCode::DiscBlank;
        // A drive that places the second session elsewhere gets the tree made for its place.
        if (next.nextWritableAddress != dataStart &&
            (!TreeCreate() || !AskForTree(next.nextWritableAddress))) {
            return BurnerCode::ReadFilesFailed;
        }
        // Checked a second time with the fresh block count, because the tree may have been rebuilt
        // and the drive may have used more room than was worked out.
        if (options_.checkCapacity && tree_->SizeBytes() > std::uint64_t{next.freeBlocks} * 2048) {
            return BurnerCode::CapacityTooSmall;
        }
        InitCallbackVars(2352, 176);
        if (const auto result = TrackAtOnceFromTree(*tree_, true, testWrite, false, n1, n2)) return result;
    }
    if ((verifyAfter || verifyOnly) && !testWrite) {
        InitCallbackVars(2352, 176);
        // With verify only no tree was made: the audio session has nothing to compare with,
        // so only a tree written now is verified.
        if (tree_) {
            // The data is the track right after the audio: with three audio tracks it is track 4.
            if (const auto verified = VerifyTree(*tree_, true, count + 1)) return verified;
        }
    }
    if (Send(DiscEventKind::DiscFinished) == 0) return BurnerCode::Cancelled;
    return BurnerCode::Success;
}

// Burns an image made from a DVD-video folder. It is held in the local video and not in tree_, so
// no guard is needed: it is freed when the method returns.
std::uint32_t CDVDBurnerGrabber::BurnDVDVideo(bool xa, bool testWrite, bool leaveOpen, bool verifyAfter,
                                              bool verifyOnly, int n1, int n2) {
    bool dvd = false;
    if (const auto result = PrepareDrive(dvd)) return result;
    // A DVD-video image on a CD would play nowhere. The drive names its medium; the table of
    // contents may not (a blank disc has none).
    if (!dvd && kit::IsCdDiscType(handle_->GetInsertedDiscType())) return BurnerCode::ExpectedDvd;
    ChooseSpeeds(dvd, false);
    kit::TrackInformation next;
    // A write needs an empty disc, because the image is written from address 0; verify only skips
    // the test, as its disc is already full.
    if (!verifyOnly && (!ReadNextWritable(next) || next.nextWritableAddress != 0))
        return BurnerCode::DiscNotBlank;
    // Emptied so that any text found after the image maker has run comes from that run and not
    // from an earlier failure.
    error_.text.clear();
    std::unique_ptr<kit::KitTree> video;
    dvdVideo_.sources = jobSources_;
    dvdVideo_.record = dvdVideoRecord_;
    if (!KitOk(env_.kit->CreateDvdVideo(dvdVideo_, video, error_)) || !video)
        return BurnerCode::ReadFilesFailed;
    // What the image maker wrote though it made the image is kept too.
    if (!error_.text.empty()) Log(error_.text);
    error_.text.clear();
    // Can be tested only now, because the size is known once the image has been made.
    if (!verifyOnly && options_.checkCapacity && video->SizeBytes() > std::uint64_t{next.freeBlocks} * 2048) {
        return BurnerCode::CapacityTooSmall;
    }
    if (!testWrite && !verifyOnly) KitOk(handle_->SendOPC(error_));
    if (!verifyOnly) {
        InitCallbackVars(2048, 1385);
        if (const auto result = TrackAtOnceFromTree(*video, xa, testWrite, leaveOpen, n1, n2)) return result;
    }
    if ((verifyAfter || verifyOnly) && !testWrite) {
        InitCallbackVars(2048, 1385);
        if (const auto verified = VerifyTree(*video, false, 1)) return verified;
    }
    if (Send(DiscEventKind::DiscFinished) == 0) return BurnerCode::Cancelled;
    return BurnerCode::Success;
}

// Writes a disc image in the raw session-at-once form. DVDs are refused before any speed is set,
// and there is no verify step after the write.
std::uint32_t CDVDBurnerGrabber::BurnMDS(std::string_view imagePath, bool testWrite, int flag1, int flag2) {
    bool dvd = false;
    if (const auto result = PrepareDrive(dvd)) return result;
    if (dvd) return BurnerCode::DvdNotSupported;
    ChooseSpeeds(false, false);
    kit::TrackInformation next;
    if (!ReadNextWritable(next)) return BurnerCode::DiscNotBlank;
    if (!testWrite) KitOk(handle_->SendOPC(error_));
    if (const auto result = SessionAtOnceRawRawPW(imagePath, testWrite, flag1, flag2)) return result;
    if (Send(DiscEventKind::DiscFinished) == 0) return BurnerCode::Cancelled;
    return BurnerCode::Success;
}

// --- workers ---

std::uint32_t CDVDBurnerGrabber::BurnFrame(const std::function<std::uint32_t()>& burn, bool ejectAfter) {
    // Reset for each run: a burn that fails before it reads the start address, or a disc that does
    // not load, is then judged as one that held no data.
    discHeldData_ = false;
    const std::uint32_t result = LoadBurnEject(burn, ejectAfter);
    everyDiscRefusal_ = runRefusals_.Judge(result, discHeldData_);
    return result;
}

// Wraps a burn in loading and ejecting. A failed load ejects whatever ejectAfter says. After a
// failed burn the burn's own code is returned and the eject result is dropped; after a good one a
// failed eject becomes the result.
std::uint32_t CDVDBurnerGrabber::LoadBurnEject(const std::function<std::uint32_t()>& burn, bool ejectAfter) {
    if (const auto loaded = Load(0)) {
        Eject();
        return loaded;
    }
    const std::uint32_t result = burn();
    if (result) {
        if (ejectAfter) Eject();
        return result;
    }
    if (ejectAfter) {
        if (const auto ejected = Eject()) return ejected;
    }
    return result;
}

// The options are read through a reference when the burn is called, not copied, so InitBurn must
// not run while a worker is burning. The lambda may capture locals by reference because BurnFrame
// calls it before it returns.
std::uint32_t CDVDBurnerGrabber::BurnFromFileBody() {
    const auto& o = options_;
    return BurnFrame(
        [&] {
            return BurnFromFile(o.testWrite, o.leaveOpen, o.verifyAfter, o.verifyOnly, o.discAtOnceOption, 1,
                                5);
        },
        o.ejectAfter);
}

std::uint32_t CDVDBurnerGrabber::BurnFromTreeBody() {
    const auto& o = options_;
    return BurnFrame(
        [&] {
            return BurnFromTree(treeOptions_.xa != 0, o.testWrite, o.leaveOpen, o.verifyAfter, o.verifyOnly,
                                1, 5);
        },
        o.ejectAfter);
}

std::uint32_t CDVDBurnerGrabber::BurnMixedBody() {
    const auto& o = options_;
    return BurnFrame(
        [&] { return BurnMixed(o.testWrite, o.verifyAfter, o.verifyOnly, o.discAtOnceOption, 1, 5); },
        o.ejectAfter);
}

std::uint32_t CDVDBurnerGrabber::BurnDVDVideoBody() {
    const auto& o = options_;
    return BurnFrame(
        [&] {
            return BurnDVDVideo(treeOptions_.xa != 0, o.testWrite, o.leaveOpen, o.verifyAfter, o.verifyOnly,
                                1, 5);
        },
        o.ejectAfter);
}

// Takes all its settings from sao_, including the eject flag, so InitSAO has to come first here
// instead of InitBurn.
std::uint32_t CDVDBurnerGrabber::BurnMDSBody() {
    return BurnFrame([&] { return BurnMDS(sao_.image, sao_.testWrite, sao_.flag1, sao_.flag2); },
                     sao_.ejectAfter);
}

std::uint32_t CDVDBurnerGrabber::RunBurnFromFileThread() {
    return RunWorker(&CDVDBurnerGrabber::BurnFromFileBody, true);
}
std::uint32_t CDVDBurnerGrabber::RunBurnFromTreeThread() {
    return RunWorker(&CDVDBurnerGrabber::BurnFromTreeBody, true);
}
std::uint32_t CDVDBurnerGrabber::RunBurnMixedThread() {
    return RunWorker(&CDVDBurnerGrabber::BurnMixedBody, true);
}
std::uint32_t CDVDBurnerGrabber::RunBurnDVDVideoThread() {
    return RunWorker(&CDVDBurnerGrabber::BurnDVDVideoBody, true);
}
// Despite its name this runs the image burn, the one set up by InitSAO; the session-at-once writes
// of the other burns do not pass through here.
std::uint32_t CDVDBurnerGrabber::RunSessionAtOnceThread() {
    return RunWorker(&CDVDBurnerGrabber::BurnMDSBody, true);
}

}  // namespace rondelinectrl
