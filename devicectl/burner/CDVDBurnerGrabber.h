#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/Clock.h"
#include "devicectl/audio/KitAudioQuery.h"
#include "devicectl/burner/AutoRunPolicy.h"
#include "devicectl/burner/DriveRecord.h"
#include "devicectl/burner/IfoParser.h"
#include "devicectl/burner/RefusalScope.h"
#include "devicectl/burner/TrackTable.h"
#include "devicectl/cddb/CddbOptions.h"
#include "devicectl/exports/DiscWorkerFrame.h"
#include "platform/burnkit/BurnKit.h"
#include "platform/burnkit/JobSources.h"

namespace rondelinectrl {

class TimeoutWatch;

// What a burner object needs from its surroundings: the kit, the clock its waits run on,
// the event log (device index, text) and the local time for time stamps and clash names.
struct BurnerEnvironment {
    brisquel::burnkit::BurnKit* kit = nullptr;
    brisquel::Clock* clock = nullptr;
    std::function<void(int device, std::string_view text)> log;
    std::function<std::tm()> localTime;
    // The caller's answers to the auto-run questions and messages.
    BurnerPrompter prompter;
    // Real time a watch tick waits for the step's drive poll before it ticks anyway.
    std::chrono::milliseconds watchPollWait{100};
    // Where CDDB lookups of rips go; empty: the configured options.
    std::function<brisquel::cddb::CddbOptions()> cddbOptions;
    // Folder of the master images a rip without a rip folder makes; empty: the library's
    // application-data folder.
    std::function<std::filesystem::path()> appDataFolder;
};

// Facts of a disc for dllGetDiscInfo.
struct DiscInfo {
    bool dvdVideoValid = false;
    std::int32_t hasData = 0;
    std::uint32_t serial = 0;
    std::string path;
    std::string label;
    std::uint64_t sizeBytes = 0;
    std::string timeStamp;
    std::string artist;
    std::string title;
    std::int32_t trackCount = 0;
    DvdVideoAttributes dvdVideo{};
};

// Summary of READ TRACK INFORMATION.
struct TrackSummary {
    bool valid = false;
    std::uint8_t track = 0, session = 0, trackMode = 0, copy = 0, damage = 0, dataMode = 0;
    std::uint8_t fixedPacket = 0, packet = 0, blank = 0, reservedTrack = 0, nwaValid = 0;
    std::uint32_t startAddress = 0, nextWritable = 0, freeBlocks = 0, fixedPacketSize = 0;
};

// The library's object for one optical drive: owns the drive's kit handle, runs every drive
// step (tray, readiness, burns, verification) and turns the kit's callbacks into disc events
// on the caller's disc callback (through the worker frame it reports on).
//
// Workers run on the frame's thread (StartWorker); steps run on the calling thread; a
// time-out watch thread runs beside the tray and readiness steps. Busy flag and hold count
// are polled in 100 ms sleeps of the environment's clock.
class CDVDBurnerGrabber final : public brisquel::audio::KitAudioQuery {
public:
    CDVDBurnerGrabber(BurnerEnvironment environment, DiscWorkerFrame& frame);
    ~CDVDBurnerGrabber() override;
    CDVDBurnerGrabber(const CDVDBurnerGrabber&) = delete;
    CDVDBurnerGrabber& operator=(const CDVDBurnerGrabber&) = delete;

    // Set-up.
    void InitHandler(std::int32_t device, std::int32_t burner);
    // The start-up list entry describing this drive; the record must outlive the object.
    void SetDriveRecord(std::int32_t listIndex, DriveRecord* record);
    std::int32_t DriveListIndex() const { return driveListIndex_; }
    DriveRecord& Drive() { return *drive_; }
    bool IsUpStart();
    bool Create(std::uint32_t cacheSize, int keep);
    void Destroy(int keep);
    bool IsCreated() const { return created_; }
    // The cache size of the last successful Create, for rebuilding the handle after a hold.
    std::uint32_t CacheSize() const { return cacheSize_; }
    std::uint32_t GetLastRetVal() const { return frame_.GetLastRetVal(); }
    std::uint32_t GetLastWorkerResult() const { return frame_.GetLastWorkerResult(); }
    // The last worker's own result when it was a burn refused for a reason every further
    // blank of the run would meet (RefusalScope.h), else 0. A run starts with Create (keep 0).
    std::uint32_t EveryDiscRefusal() const { return everyDiscRefusal_; }
    // The first of the run's sources that differs from what its first disc took of it, as the
    // text of the refusal of the next disc; empty when all are as they were (or none was taken
    // yet). A run starts with Create (keep 0); its burns take their sources into one record.
    std::string SourcesChanged() const;
    // The run's source refused for its bytes: its path and why (BytesRefusalCode); an empty
    // path while none is.
    std::pair<std::string, std::uint32_t> BytesRefused() const;
    // The files of the DVD-video folder as the run starts, taken into the run's record so that
    // its first disc too is held against them (a file gone or changed since is refused). Every
    // disc's image is made of exactly these files, and a file found in the folders beside them,
    // or one that cannot be burned, refuses the next disc (SourcesChanged).
    void TakeDvdVideoSources(std::string_view folder);
    // The files the track table names as the run starts (audio tracks and image files; stat
    // only, links followed as the burn's open follows them). A burn of the run holds each file
    // it names against how it was then, before it opens any, so a file changed since is
    // refused on the first disc too. A file the table no longer names when the run burns (a
    // table the run's caller fills anew for each disc) is held against nothing; a file that
    // cannot be looked at now is left to the burn, which reports it as ever.
    void TakeProjectSources();
    bool IsBusy() const { return frame_.IsRunning(); }
    bool BusyFlag() const { return busy_; }
    void RaiseHold() { ++hold_; }
    void LowerHold() { --hold_; }

    // Starts a worker operation of this object on the frame (kind 0x40000000 first).
    WorkerStart StartWorker(const DiscCallbackRecord& record, std::uintptr_t context,
                            std::uint32_t (CDVDBurnerGrabber::*operation)());

    // Drive steps.
    std::uint32_t Load(std::int32_t wait);
    std::uint32_t Eject();
    std::uint32_t TestUnitReady();
    bool GetMediaTrayStatus(bool& trayOpen, bool& discPresent);
    std::int32_t GetInsertedDiscType();
    std::uint32_t CancelBurnGrab();
    void WriteExceptionLog();

    // Workers.
    std::uint32_t RunLoadThread();
    std::uint32_t RunEjectThread();
    std::uint32_t RunAutoInsertThread();
    std::uint32_t RunBurnFromFileThread();
    std::uint32_t RunBurnFromTreeThread();
    std::uint32_t RunBurnMixedThread();
    std::uint32_t RunBurnDVDVideoThread();
    std::uint32_t RunSessionAtOnceThread();
    // Grabbing workers: the whole disc into one image, every track into a file, and
    // streaming (a written disc is ripped, a blank one gets the track table burnt).
    std::uint32_t RunGrabDiscThread();
    std::uint32_t RunGrabTracks();
    std::uint32_t RunStreamingThread();

    // Grabbing.
    void InitRip(std::string_view ripFolder, int safeReadingFixed);
    const std::string& RipFolder() const { return ripFolder_; }
    // Looks the disc up in CDDB and fills the track table's CD-Text (entry 0 the album) and
    // the tracks' CDDB names; true when a record was read.
    bool GetCDDBInfo();
    std::uint32_t GrabCD(std::string_view target, int first, int second, int third, int fourth, int fifth,
                         int sixth);
    std::uint32_t GrabDVD(std::string_view target, int first, int second, int third, int fourth, int fifth);
    std::uint32_t GrabDisc(std::string_view target, const brisquel::burnkit::TocInformation& toc, int a,
                           int b, int c, int d);
    // Reads every track that has a file name; `interval` is the raw reader's report period.
    std::uint32_t GrabTracks(int count, bool dvd, int x, int y, int z, int interval);
    // Reads one track with READ(10) commands of 32 blocks into a file of 2048-byte blocks:
    // 0, 2 when the track information cannot be read, else the kit's exception number.
    std::int32_t GrabTrackEx(std::uint32_t track, std::string_view target, int x, int y, int z, int interval);

    // Burn set-up.
    void InitBurn(int ejectAfter, int testWrite, int leaveOpen, int verifyAfter, int verifyOnly,
                  int checkCapacity, int discAtOnceOption, int safeReadingFixed);
    void InitTree(int xa, int value1, int value2, int value3);
    void InitSAO(int ejectAfter, std::string_view imagePath, int testWrite, int checkFlag, int flag1,
                 int flag2, int safeReadingFixed);
    void InitDVDVideo(std::string_view folder, std::string_view label, std::string_view publisher,
                      std::string_view application);
    TrackTable& Tracks() { return tracks_; }

    // What the burn set-up calls stored for the next burn.
    struct BurnOptions {
        bool ejectAfter = false, testWrite = false, leaveOpen = false, verifyAfter = false,
             verifyOnly = false, checkCapacity = false;
        int discAtOnceOption = 0;
        int safeReadingFixed = 0;
        bool operator==(const BurnOptions&) const = default;
    };
    struct TreeOptions {
        int xa = 0, value1 = 0, value2 = 0, value3 = 0;
        bool operator==(const TreeOptions&) const = default;
    };
    struct SaoOptions {
        bool ejectAfter = false, testWrite = false;
        std::string image;
        int checkFlag = 0, flag1 = 0, flag2 = 0, safeReadingFixed = 0;
        bool operator==(const SaoOptions&) const = default;
    };
    const BurnOptions& StoredBurnOptions() const { return options_; }
    const TreeOptions& StoredTreeOptions() const { return treeOptions_; }
    const SaoOptions& StoredSaoOptions() const { return sao_; }

    // Tree, called from inside disc event 85.
    bool TreeCreate();
    bool TreeAdd(const char* source, std::string_view name, std::uintptr_t parent, std::uintptr_t* node);
    bool TreeBuildImage(std::string_view label, std::string_view second, std::string_view third,
                        std::uint32_t startAddress);

    // Burns.
    std::uint32_t BurnFromFile(bool testWrite, bool leaveOpen, bool verifyAfter, bool verifyOnly, int option,
                               int n1, int n2);
    std::uint32_t BurnFromTree(bool xa, bool testWrite, bool leaveOpen, bool verifyAfter, bool verifyOnly,
                               int n1, int n2);
    std::uint32_t BurnMixed(bool testWrite, bool verifyAfter, bool verifyOnly, int option, int n1, int n2);
    std::uint32_t BurnDVDVideo(bool xa, bool testWrite, bool leaveOpen, bool verifyAfter, bool verifyOnly,
                               int n1, int n2);
    std::uint32_t BurnMDS(std::string_view imagePath, bool testWrite, int flag1, int flag2);

    // Write steps and verification.
    std::uint32_t SessionAtOnce(std::span<const brisquel::burnkit::WriteEntry> session, bool xa,
                                bool testWrite, bool leaveOpen, int n1, int n2);
    std::uint32_t SessionAtOnceRawRawPW(std::string_view image, bool testWrite, int flag1, int flag2);
    std::uint32_t DiscAtOnceFromFile(brisquel::burnkit::DiscAtOnceForm form,
                                     std::span<const brisquel::burnkit::WriteEntry> tracks, bool xa,
                                     bool testWrite, int option, int n1, int n2);
    std::uint32_t DiscAtOnceFromTree(brisquel::burnkit::DiscAtOnceForm form, bool xa, bool testWrite, int n1,
                                     int n2);
    std::uint32_t TrackAtOnceFromFile(int last, int first, bool testWrite, bool leaveOpen, int n1, int n2);
    std::uint32_t TrackAtOnceFromTree(brisquel::burnkit::KitTree& tree, bool xa, bool testWrite,
                                      bool leaveOpen, int n1, int n2);
    std::uint32_t VerifyFiles(int count, bool reloadFirst);
    std::uint32_t VerifyTree(brisquel::burnkit::KitTree& tree, bool reloadFirst, int track);

    // Drive information.
    bool QueryDevice(std::int32_t listIndex, std::string_view deviceName, std::string_view path);
    // Kit queries for other parts of the library: true on kit success; false when the drive
    // is not created, the kit is not started or the kit fails (logged).
    bool GetTrackInformation(std::uint32_t track, brisquel::burnkit::TrackInformation& info);
    bool GetDiscInformation(brisquel::burnkit::DiscInformation& info);
    bool GetTOCInformation(brisquel::burnkit::TocInformation& toc);
    bool GetBUP(bool& supported, bool& enabled);
    bool SetBUP(bool enabled);
    bool GetSpeeds(brisquel::burnkit::Speeds& speeds);
    bool SetSpeeds(std::uint32_t read, std::uint32_t write);
    bool SendOPC();
    bool GetDVDProtectionSystem(std::uint8_t& system);
    bool GetDVDRegionMask(std::uint8_t& mask);
    bool GetRPC(std::array<std::uint8_t, 5>& values);
    void SetDriveSpeeds(std::uint32_t cdRead, std::uint32_t cdWrite, std::uint32_t audioRead,
                        std::uint32_t audioWrite, std::uint32_t dvdRead, std::uint32_t dvdWrite);
    // cd read, cd write, audio read, audio write, dvd read, dvd write, current read, write.
    const std::array<std::uint32_t, 8>& DriveSpeeds() const { return speeds_; }
    bool ModeSense(std::uint8_t page, std::span<std::uint8_t> current, std::span<std::uint8_t> changeable);
    bool ModeSelect(std::span<std::uint8_t> data);
    bool GetTrackInformationEx(std::uint32_t track, TrackSummary& summary, std::uint32_t* size);
    void GetDiscInfo(DiscInfo& info);
    // Read-write error recovery page (1); each value is written only when given. True when
    // the page reads back as written.
    struct RecoveryParameters {
        std::optional<std::uint8_t> readRetryCount, writeRetryCount;
        std::optional<bool> awre, arre, tb, rc, per, dte, dcr;
        std::optional<std::uint8_t> emcdr;
        std::optional<std::uint16_t> recoveryTimeLimit;
    };
    bool SetReadWriteErrorRecoveryParameter(const RecoveryParameters& parameters);
    // Time-out and protect page (0x1D), the same way.
    struct TimeoutParameters {
        std::optional<bool> swpp, disp, tmoe;
        std::optional<std::uint16_t> group1Timeout, group2Timeout;
    };
    bool SetTimeoutAndProtectParameter(const TimeoutParameters& parameters);
    // The drive's auto-run policy (AutoRunPolicy.h) for the drive record's path.
    void DisableAIN() { AutoRunPolicy(drive_->path, env_.prompter).DisableAIN(); }
    void EnableAIN() { AutoRunPolicy(drive_->path, env_.prompter).EnableAIN(); }
    int GetCurrentAIN() { return AutoRunPolicy(drive_->path, env_.prompter).GetCurrentAIN(); }

    // Audio files: 0 not usable, 1 the kit burns it as it is, 2 it must be converted first.
    int IsAudioFileSupported(const std::filesystem::path& file) const;
    // The file's size as CD audio; false when it cannot be worked out.
    bool GetAudioAudioFileSize(const std::filesystem::path& file, std::uint64_t* size) const;
    // Converts a file that only libsndfile reads into CD audio in place, reporting progress as
    // kind 0x8000000 on the robot record (device index of this burner, the caller's context).
    // Runs on the calling thread; returns the conversion's status word.
    std::uint32_t ConvertAudioFile(const std::filesystem::path& file, int converterType,
                                   std::uintptr_t context, const RobotCallbackRecord& robot) const;
    // What the audio queries ask of the kit (KitAudioQuery).
    bool IsStarted() const override { return env_.kit && env_.kit->IsStarted(); }
    bool AcceptsAudioFile(const std::filesystem::path& path) const override;
    std::optional<std::uint64_t> AudioStreamSize(const std::filesystem::path& path) const override;

    // Speed figures of the kit callback.
    void InitCallbackVars(std::uint32_t bytesPerBlock, std::uint32_t rateKBps);

    // The kit's callback; context is the burner (or a counter for number 0).
    static std::int32_t KitCallback(std::int32_t number, void* context, void* first, void* second);

private:
    friend class TimeoutWatch;
    // Waits out a hold, sets the busy flag; at its end clears it and waits out a hold again.
    struct BusyBracket {
        explicit BusyBracket(CDVDBurnerGrabber& b);
        ~BusyBracket();
        BusyBracket(const BusyBracket&) = delete;
        BusyBracket& operator=(const BusyBracket&) = delete;
        CDVDBurnerGrabber& burner;
    };

    std::int32_t OnKitCallback(std::int32_t number, void* first, void* second);
    std::uint32_t Send(std::uint32_t kind, std::uint32_t code = 0, std::uint32_t value = 0);
    // A kit-callback report: -1 to the kit without a record; an answer of 0 cancels.
    std::int32_t SendFromKit(std::uint32_t kind, std::uint32_t code, std::uint32_t value);
    std::uint32_t SendSlowStep(std::uint32_t code, std::uint32_t value);
    void Log(std::string_view text) const;
    void WaitHold();
    std::uint32_t RunWorker(std::uint32_t (CDVDBurnerGrabber::*body)(), bool holdAndBusy);
    std::uint32_t FinishOperation(std::uint32_t result);
    std::uint32_t LoadBody() { return Load(-1); }
    std::uint32_t EjectBody() { return Eject(); }
    std::uint32_t AutoInsertBody();
    // A burn's worker: load, burn, eject, and the refusal judged for the run.
    std::uint32_t BurnFrame(const std::function<std::uint32_t()>& burn, bool ejectAfter);
    std::uint32_t LoadBurnEject(const std::function<std::uint32_t()>& burn, bool ejectAfter);
    std::uint32_t BurnFromFileBody();
    std::uint32_t BurnFromTreeBody();
    std::uint32_t BurnMixedBody();
    std::uint32_t BurnDVDVideoBody();
    std::uint32_t BurnMDSBody();
    // Takes into the run's record, before a burn opens anything, the files of the track
    // table that TakeProjectSources found as the run started (each once).
    void TakeStartedTracks();
    std::uint32_t GrabDiscBody();
    std::uint32_t GrabTracksBody();
    std::uint32_t StreamingBody();
    // Names the tracks of the disc for a rip and fills their table entries; the count.
    int NameTracks(const brisquel::burnkit::TocInformation& toc);
    // The whole-disc image's name below the rip folder.
    std::string DiscImageName(const brisquel::burnkit::TocInformation& toc);
    // The data disc's volume label as its own descriptors give it; nothing when unreadable.
    std::optional<std::string> VolumeLabel(const brisquel::burnkit::TocInformation& toc);
    // Drive steps shared by the grabs before the disc is read; non-zero: eject and stop.
    std::uint32_t PrepareGrab(brisquel::burnkit::DiscInformation& disc);
    std::uint32_t FinishKitGrab(std::int32_t exception);

    // Kit call helpers: store the exception, log it when non-zero (unless quiet).
    bool KitOk(std::int32_t exception, bool quietInvalidField = false);
    bool IsQuietFailure() const;
    std::uint32_t FailureResult(std::uint32_t otherwise) const;

    // Shared preparation of the burns.
    std::uint32_t PrepareDrive(bool& dvd, brisquel::burnkit::DiscInformation* disc = nullptr);
    // Whether the disc takes a further session: blank, or open with room left. A closed or
    // full disc does not, whatever its next writable address says.
    static bool TakesASession(const brisquel::burnkit::DiscInformation& disc,
                              const brisquel::burnkit::TrackInformation& next);
    void ChooseSpeeds(bool dvd, bool audio);
    bool ReadNextWritable(brisquel::burnkit::TrackInformation& info);
    void CdText(int track);
    // True when the burn's CD-Text (disc and tracks 1 to count) can go onto the medium:
    // there is none, or the medium holds CD-Text. Otherwise it is left out, with a log line.
    bool CdTextFits(int count);
    // The audio tracks among tracks 1 to count, before anything is written: they go onto a
    // CD only (0x160000 on a DVD), each a file the kit takes as CD audio as it is and at least
    // 4 seconds long (0xE0000, with a log line naming the file). `sum` gets each audio
    // track's samples in place of the size the caller gave, as the sectors they fill count
    // against the disc's capacity.
    std::uint32_t CheckAudioTracks(int count, bool dvd, std::uint64_t& sum);
    // A write that asks for CD-ROM XA data on a CD gets Mode 1 from a kit that cannot write XA:
    // the burn goes on, with a log line that the setting was not used.
    void NoteCdRomXa(bool xa);
    void SafeReading(bool on);
    void CalculateSpeed(std::uint64_t position);
    std::uint32_t CalculateAverageSpeed();
    void SafeReadingRule(std::uint64_t remaining, std::uint64_t closeBelow, int reportsBeforeOff);
    bool Supports(std::size_t writeMode) const;
    std::uint32_t WriteStep(std::string_view name, std::string_view failureLine, std::size_t writeMode,
                            const std::function<std::int32_t(brisquel::burnkit::KitError&)>& call);
    std::uint32_t CloseSessionStep();
    void FreeTree() { tree_.reset(); }
    // Disc event 85; true when the caller answered and a tree exists.
    bool AskForTree(std::uint32_t startAddress);

    BurnerEnvironment env_;
    DiscWorkerFrame& frame_;
    std::int32_t device_ = -1;
    std::int32_t burner_ = -1;
    std::int32_t driveListIndex_ = -1;
    DriveRecord ownRecord_;
    DriveRecord* drive_ = &ownRecord_;

    std::unique_ptr<brisquel::burnkit::KitDrive> handle_;
    std::atomic<bool> created_{false};
    std::uint32_t cacheSize_ = 0;
    brisquel::burnkit::KitError error_;

    std::atomic<bool> busy_{false};
    std::atomic<int> hold_{0};
    std::atomic<bool> kitCall_{false};
    std::atomic<bool> watchRunning_{false};
    std::atomic<int> watchSubject_{0};

    // Progress state.
    std::uint32_t bytesPerBlock_ = 2352;
    std::uint32_t rate1x_ = 176;
    std::int32_t lastPercent_ = -1;
    std::uint64_t lastReadingMs_ = 0;
    bool haveReading_ = false;
    std::uint64_t lastPosition_ = 0;
    std::uint64_t lastDelta_ = 0;
    std::uint64_t accumulatedMs_ = 0;
    std::uint64_t accumulatedAmount_ = 0;
    std::uint32_t currentSpeed_ = 0;
    bool safeReadingOn_ = false;
    int safeReadingCount_ = 0;
    std::array<std::uint32_t, 3> repeats_{};
    std::array<std::uint64_t, 2> stored_{};

    BurnOptions options_;
    TreeOptions treeOptions_;
    SaoOptions sao_;
    brisquel::burnkit::DvdVideoSource dvdVideo_;
    TrackTable tracks_;
    std::unique_ptr<brisquel::burnkit::KitTree> tree_;
    std::array<std::uint32_t, 8> speeds_{0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0, 0};
    brisquel::burnkit::TrackInformation nextWritable_;
    std::string ripFolder_;

    // The burns of the run, and what the last one found: the disc held data (a burn after an
    // earlier session), and its refusal when every further blank would meet it.
    RunRefusals runRefusals_;
    bool discHeldData_ = false;
    std::atomic<std::uint32_t> everyDiscRefusal_{0};
    // What the run's discs took of their sources (its trees, track files and DVD-video folders).
    std::shared_ptr<brisquel::burnkit::JobSources> jobSources_;
    std::shared_ptr<const brisquel::burnkit::DvdVideoRecord> dvdVideoRecord_;
    // The track files as the run started, not yet taken into jobSources_ (TakeProjectSources).
    std::unordered_map<std::string, brisquel::burnkit::SourceStamp> startedTracks_;
};

}  // namespace rondelinectrl
