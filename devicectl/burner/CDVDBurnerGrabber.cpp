/*
 * Works one disc drive through the burning kit: it builds and drops the drive object, moves the
 * tray, waits for discs and turns the kit's callbacks into reports to the caller. Create() must
 * have succeeded before the tray operations, which otherwise fail at once. Worker bodies run
 * inside the frame and share busy_, the hold counter and error_, from which result codes and log
 * lines are made. Callback positions feed the speed figures, and these in turn decide when safe
 * reading is switched on or off.
 */
#include "devicectl/burner/CDVDBurnerGrabber.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "devicectl/burner/NameClash.h"
#include "devicectl/burner/TimeoutWatch.h"
#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "platform/burnkit/DvdVideoFolder.h"

namespace rondelinectrl {

using namespace std::chrono_literals;
namespace kit = brisquel::burnkit;

namespace {
// What a report through an empty record answers, so kit-callback reports can tell.
constexpr std::uint32_t kNoRecord = 0xFFFFFFFF;
// Five minutes, for a tray movement and also for TestUnitReady() to find the disc ready.
constexpr std::uint64_t kTrayLimitMs = 300000;
// Ticks (100 ms each) of a tray step after which the wait is logged.
constexpr std::uint64_t kSlowTrayTicks = 100;
// One minute for Load() to see a disc once the tray is closed.
constexpr std::uint64_t kDiscLimitMs = 60000;
}  // namespace

CDVDBurnerGrabber::CDVDBurnerGrabber(BurnerEnvironment environment, DiscWorkerFrame& frame)
    : env_(std::move(environment)), frame_(frame) {
    // The environment may arrive without a clock or a local time source. Both are filled in here
    // because WaitHold() and the callbacks use them without a check.
    if (!env_.clock) env_.clock = &brisquel::SystemClock();
    if (!env_.localTime) {
        env_.localTime = [] {
            const std::time_t now = std::time(nullptr);
            std::tm t{};
            localtime_r(&now, &t);
            return t;
        };
    }
}

CDVDBurnerGrabber::~CDVDBurnerGrabber() {
    // A worker runs methods of this object, so it has to end before the handle and the other
    // members go away.
    frame_.WaitForWorker();
    if (env_.kit && env_.kit->IsStarted()) Destroy(0);
}

void CDVDBurnerGrabber::InitHandler(std::int32_t device, std::int32_t burner) {
    device_ = device;
    burner_ = burner;
}

void CDVDBurnerGrabber::SetDriveRecord(std::int32_t listIndex, DriveRecord* record) {
    driveListIndex_ = listIndex;
    // A null record switches back to the object's own, so drive_ points at a record after this
    // call.
    drive_ = record ? record : &ownRecord_;
}

bool CDVDBurnerGrabber::IsUpStart() {
    if (!env_.kit || !env_.kit->IsStarted()) return false;
    // Wipes the text and failure bytes of the previous error but leaves error_.exception, which
    // the next checked kit call sets. Whatever is needed of an old error must be read before the
    // next operation passes here.
    error_.text.clear();
    error_.failure.fill(0);
    return true;
}

bool CDVDBurnerGrabber::Create(std::uint32_t cacheSize, int keep) {
    std::unique_ptr<BusyBracket> bracket;
    // Zero starts a new run and takes the bracket. Any other value rebuilds the handle within a
    // run and must not take it, since the bracket could wait on a hold and would clear busy_ at
    // its end.
    if (keep == 0) bracket = std::make_unique<BusyBracket>(*this);
    if (created_ || handle_) Destroy(keep);
    if (!IsUpStart()) return false;
    std::string name = drive_->deviceName;
    if (name.starts_with("\\\\?\\")) name.erase(0, 4);
    // The kit hands `this` back as the callback context and KitCallback() casts it, so the object
    // must stay at its address while the handle lives.
    const auto exception =
        env_.kit->CreateDrive(name, cacheSize, &CDVDBurnerGrabber::KitCallback, this, handle_, error_);
    if (KitOk(exception) && handle_) {
        cacheSize_ = cacheSize;
        created_ = true;
        // A run starts with a new drive object; a handle rebuilt after a hold goes on with it.
        if (keep == 0) {
            runRefusals_.StartRun();
            jobSources_ = std::make_shared<brisquel::burnkit::JobSources>();
            dvdVideoRecord_.reset();
            startedTracks_.clear();
        }
        // On a rebuild jobSources_ is still the object of the current run, so the new handle goes
        // on with the sources recorded before.
        if (jobSources_) handle_->TakeSourcesInto(jobSources_);
        return true;
    }
    handle_.reset();
    created_ = false;
    return false;
}

std::string CDVDBurnerGrabber::SourcesChanged() const {
    std::string change = jobSources_ ? jobSources_->Recheck() : std::string();
    // The DVD-Video folders are compared only when the recheck found no change among the files. An
    // empty result means that neither check found one.
    if (change.empty() && dvdVideoRecord_) change = brisquel::burnkit::DvdVideoFolderChange(*dvdVideoRecord_);
    return change;
}

std::pair<std::string, std::uint32_t> CDVDBurnerGrabber::BytesRefused() const {
    // Before the first run there are no sources, and the answer is an empty path with code 0.
    if (!jobSources_) return {};
    auto refused = jobSources_->BytesRefused();
    return {std::move(refused.path), brisquel::burnkit::BytesRefusalCode(refused.what)};
}

void CDVDBurnerGrabber::TakeDvdVideoSources(std::string_view folder) {
    if (!jobSources_) return;
    const auto folders = brisquel::burnkit::FindDvdVideoFolders(std::filesystem::path(folder));
    if (!folders) return;  // the burn names a folder that is not there
    // What cannot be burned is left out of the record: the first disc's image refuses it.
    auto record = std::make_shared<brisquel::burnkit::DvdVideoRecord>();
    record->folders = *folders;
    for (const auto& file : brisquel::burnkit::ListDvdVideoFiles(*folders).files) {
        // The stamp comes from the listing itself, so a file is later held against the state in
        // which it was listed.
        jobSources_->Take(file.path.string(), file.stamp);
        record->files.push_back(file.path);
    }
    dvdVideoRecord_ = std::move(record);
}

void CDVDBurnerGrabber::TakeProjectSources() {
    startedTracks_.clear();
    if (!jobSources_) return;
    const int count = tracks_.Count();
    for (int track = 1; track <= count; ++track) {
        const std::string& file = tracks_.Entry(track).file;
        struct stat info {};
        // Only an existing regular file gets a stamp; others are left out without an error. When
        // two tracks name the same file, try_emplace keeps the first stamp.
        if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            startedTracks_.try_emplace(file, brisquel::burnkit::SourceStamp::Of(info));
    }
}

void CDVDBurnerGrabber::TakeStartedTracks() {
    if (!jobSources_ || startedTracks_.empty()) return;
    const int count = tracks_.Count();
    for (int track = 1; track <= count; ++track) {
        const auto started = startedTracks_.find(tracks_.Entry(track).file);
        if (started == startedTracks_.end()) continue;
        // The first look of the run: the burn's open is held against it.
        jobSources_->Take(started->first, started->second);
        // Erasing makes sure that a stamp is taken once: a second track with the same file, or a
        // later call, no longer finds it. The erase comes last because `started` is read just
        // above.
        startedTracks_.erase(started);
    }
}

void CDVDBurnerGrabber::Destroy(int keep) {
    std::unique_ptr<BusyBracket> bracket;
    if (keep == 0) bracket = std::make_unique<BusyBracket>(*this);
    // With a non-zero keep only the handle goes and created_ stays set. Until the next Create()
    // the tray operations then fail on the empty handle.
    handle_.reset();
    if (keep == 0) created_ = false;
}

WorkerStart CDVDBurnerGrabber::StartWorker(const DiscCallbackRecord& record, std::uintptr_t context,
                                           std::uint32_t (CDVDBurnerGrabber::*operation)()) {
    // Only a burn worker judges its refusal; any other worker's end refuses nothing.
    everyDiscRefusal_ = 0;
    return frame_.Start(record, context, [this, operation] { return (this->*operation)(); });
}

void CDVDBurnerGrabber::Log(std::string_view text) const {
    if (env_.log) env_.log(device_, text);
}

CDVDBurnerGrabber::BusyBracket::BusyBracket(CDVDBurnerGrabber& b) : burner(b) {
    burner.WaitHold();
    burner.busy_ = true;
}

// Clears the mark first and waits second, so a hold raised during the bracket delays the return
// while busy_ is already false.
CDVDBurnerGrabber::BusyBracket::~BusyBracket() {
    burner.busy_ = false;
    burner.WaitHold();
}

// Polls every 100 ms until the hold counter is back at 0. There is no time limit, so each raised
// hold needs its release.
void CDVDBurnerGrabber::WaitHold() {
    while (hold_ > 0) env_.clock->SleepFor(100ms);
}

std::uint32_t CDVDBurnerGrabber::Send(std::uint32_t kind, std::uint32_t code, std::uint32_t value) {
    return frame_.Report(kind, code, value);
}

std::uint32_t CDVDBurnerGrabber::SendSlowStep(std::uint32_t code, std::uint32_t value) {
    return frame_.ReportAs(0, DiscEventKind::SlowStep, code, value);
}

std::int32_t CDVDBurnerGrabber::SendFromKit(std::uint32_t kind, std::uint32_t code, std::uint32_t value) {
    // kNoRecord stands in for the answer when the record is empty, which separates "nobody
    // listens" (-1 to the kit) from a listener's 0. A 0 also cancels the running kit call before
    // it is handed on.
    const std::uint32_t answer = frame_.Report(kind, code, value, kNoRecord);
    if (answer == kNoRecord) return -1;
    if (answer == 0) CancelBurnGrab();
    return static_cast<std::int32_t>(answer);
}

// --- results, errors ---

bool CDVDBurnerGrabber::IsQuietFailure() const {
    // An invalid-field answer (sense key 5, 24/00) to a track or TOC read on a blank disc.
    const auto& f = error_.failure;
    // f[18] counts the sense bytes, which start at f[19]. More than 13 are required because sense
    // byte 13 is read. Key 5 with 24/00 is quiet, while 24/01 is not.
    return error_.exception == kit::kExceptionCommand && f[0] && f[18] > 13 && (f[19 + 2] & 0x0F) == 5 &&
           f[19 + 12] == 0x24 && f[19 + 13] == 0;
}

bool CDVDBurnerGrabber::KitOk(std::int32_t exception, bool quietInvalidField) {
    // The exception is stored before it is judged, because IsQuietFailure(), WriteExceptionLog()
    // and FailureResult() read it from error_. The quiet option suppresses only the log lines; the
    // call still counts as failed.
    error_.exception = exception;
    if (exception == kit::kExceptionNone) return true;
    if (!(quietInvalidField && IsQuietFailure())) WriteExceptionLog();
    return false;
}

std::uint32_t CDVDBurnerGrabber::FailureResult(std::uint32_t otherwise) const {
    // These two causes override the code the caller would return: an eject that the kit reports as
    // cancelled ends as Cancelled, not EjectFailed.
    if (error_.exception == kit::kExceptionCancelled) return BurnerCode::Cancelled;
    // A source that changed while it was burned is every blank's: the files cannot be read as
    // the run took them.
    if (error_.exception == kit::kExceptionSourceChanged) return BurnerCode::ReadFilesFailed;
    return otherwise;
}

void CDVDBurnerGrabber::WriteExceptionLog() {
    Log(error_.text);
    char line[512];
    if (error_.exception == kit::kExceptionSystem) {
        std::snprintf(line, sizeof line, "System Error(%x), %s", error_.systemError,
                      std::strerror(static_cast<int>(error_.systemError)));
        Log(line);
    } else if (error_.exception == kit::kExceptionCommand && error_.failure[0]) {
        const auto& f = error_.failure;
        std::string text = "CDB:";
        // The failure record is a row of fixed fields: f[1] is the command length with up to 16
        // bytes from f[2], f[18] the sense length with up to 32 bytes from f[19]. The limits keep
        // a larger length from running into the next field, as 2 + 16 = 18 and 19 + 32 = 51.
        for (int i = 0; i < std::min<int>(f[1], 16); ++i) {
            std::snprintf(line, sizeof line, "%2.2X ", f[2 + i]);
            text += line;
        }
        text += "Sense:";
        for (int i = 0; i < std::min<int>(f[18], 32); ++i) {
            std::snprintf(line, sizeof line, "%2.2X ", f[19 + i]);
            text += line;
        }
        std::snprintf(line, sizeof line, "Transport:%2.2X,Target:%2.2X,HostAdapter:%2.2X", f[51], f[52],
                      f[53]);
        Log(text + line);
    }
}

// --- workers ---

std::uint32_t CDVDBurnerGrabber::RunWorker(std::uint32_t (CDVDBurnerGrabber::*body)(), bool holdAndBusy) {
    // Goes out before the hold wait, so the caller hears of the worker even while a hold keeps it
    // from starting its body.
    Send(DiscEventKind::WorkerBegins);
    if (holdAndBusy) {
        WaitHold();
        busy_ = true;
    }
    const std::uint32_t result = (this->*body)();
    Send(DiscEventKind::WorkerEnds);
    return FinishOperation(result);
}

std::uint32_t CDVDBurnerGrabber::FinishOperation(std::uint32_t result) {
    // The mark is cleared before the wait, as in BusyBracket, and the result's text is logged only
    // after the hold has ended.
    busy_ = false;
    WaitHold();
    const auto text = BurnerResultText(result);
    if (!text.empty()) Log(text);
    return result;
}

std::uint32_t CDVDBurnerGrabber::RunLoadThread() {
    return RunWorker(&CDVDBurnerGrabber::LoadBody, true);
}
std::uint32_t CDVDBurnerGrabber::RunEjectThread() {
    return RunWorker(&CDVDBurnerGrabber::EjectBody, true);
}
std::uint32_t CDVDBurnerGrabber::RunAutoInsertThread() {
    return RunWorker(&CDVDBurnerGrabber::AutoInsertBody, false);
}

std::uint32_t CDVDBurnerGrabber::AutoInsertBody() {
    // With -1 Load() returns once the tray is closed and does not wait for a disc. The worker's
    // result is the listener's answer to the event, not a code from Load() or Eject().
    Load(-1);
    const std::uint32_t answer = Send(DiscEventKind::AutoInsertTrayClosed);
    Eject();
    return answer;
}

// --- tray and readiness ---

bool CDVDBurnerGrabber::GetMediaTrayStatus(bool& trayOpen, bool& discPresent) {
    BusyBracket bracket(*this);
    if (!created_ || !handle_ || !IsUpStart()) return false;
    bool present = false, open = false;
    // The kit takes present before open, the reverse of this method's parameters. The locals keep
    // the caller's variables untouched when the call fails.
    if (!KitOk(handle_->GetMediaTrayStatus(present, open, error_))) return false;
    trayOpen = open;
    discPresent = present;
    return true;
}

std::int32_t CDVDBurnerGrabber::GetInsertedDiscType() {
    BusyBracket bracket(*this);
    if (!created_ || !handle_ || !IsUpStart()) return 0;
    const std::int32_t code = handle_->GetInsertedDiscType();
    // The kit's 0 becomes -1, 1 to 13 pass unchanged and 15 becomes 14. Anything else, 14
    // included, gives 0, which is also the answer without a drive.
    if (code == 0) return -1;
    if (code >= 1 && code <= 13) return code;
    if (code == 15) return 14;
    return 0;
}

std::uint32_t CDVDBurnerGrabber::CancelBurnGrab() {
    // Takes no bracket because SendFromKit() calls it from inside a kit call, where waiting for a
    // hold would block the kit's own callback.
    if (!kitCall_ || !created_ || !handle_) return 0;
    return static_cast<std::uint32_t>(handle_->Cancel());
}

std::uint32_t CDVDBurnerGrabber::Eject() {
    if (Send(DiscEventKind::EjectingTray) == 0) return BurnerCode::Cancelled;
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::EjectFailed;
    TimeoutWatch watch(*this, kTrayLimitMs, 1, env_.watchPollWait);
    bool open = false, present = false;
    if (!GetMediaTrayStatus(open, present)) return BurnerCode::EjectFailed;
    watch.Polled();
    // A tray that is already open counts as ejected, and the drive gets no command.
    if (open) return BurnerCode::Success;
    if (!KitOk(handle_->Eject(error_))) {
        // A drive without a tray holds its disc where it is: there is nothing to wait for.
        if (error_.exception == kit::kExceptionNotSupported) return BurnerCode::Success;
        return FailureResult(BurnerCode::EjectFailed);
    }
    for (std::uint64_t ticks = 0; !watch.Ended(); ++ticks) {
        if (!GetMediaTrayStatus(open, present)) return BurnerCode::EjectFailed;
        watch.Polled();
        if (open) return BurnerCode::Success;
        // A tray that takes this long is stuck or missing: the log says what is awaited.
        if (ticks == kSlowTrayTicks) Log("Waiting for the tray to open: it has not opened in 10 seconds");
        watch.WaitTick();
    }
    // The watch ends through its time limit or through the caller. The caller's stop is sorted out
    // first, so the line below is logged only for a timeout.
    if (watch.EndedByCaller()) return BurnerCode::Cancelled;
    Log("The tray did not open in " + std::to_string(kTrayLimitMs / 1000) + " seconds");
    return BurnerCode::EjectFailed;
}

std::uint32_t CDVDBurnerGrabber::Load(std::int32_t wait) {
    if (Send(DiscEventKind::LoadingTray) == 0) return BurnerCode::Cancelled;
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::LoadFailed;
    bool open = false, present = false;
    {
        // The inner scope destroys the tray watch before the disc watch is made, so the two limits
        // run one after the other.
        TimeoutWatch watch(*this, kTrayLimitMs, 2, env_.watchPollWait);
        if (!GetMediaTrayStatus(open, present)) return BurnerCode::LoadFailed;
        watch.Polled();
        if (open) {
            if (!KitOk(handle_->Load(error_))) return FailureResult(BurnerCode::LoadFailed);
            while (open) {
                if (watch.Ended())
                    return watch.EndedByCaller() ? BurnerCode::Cancelled : BurnerCode::LoadFailed;
                if (!GetMediaTrayStatus(open, present)) return BurnerCode::LoadFailed;
                watch.Polled();
                if (open) watch.WaitTick();
            }
        }
    }
    // Only -1 skips the wait for a disc; with any other value the wait lasts up to kDiscLimitMs.
    if (wait == -1) return BurnerCode::Success;
    TimeoutWatch watch(*this, kDiscLimitMs, 5, env_.watchPollWait);
    while (true) {
        if (!GetMediaTrayStatus(open, present)) return BurnerCode::LoadFailed;
        watch.Polled();
        // Presence is tested before the end of the watch, so a disc found by the last query still
        // counts.
        if (present) return BurnerCode::Success;
        if (watch.Ended()) return watch.EndedByCaller() ? BurnerCode::Cancelled : BurnerCode::NoDisc;
        watch.WaitTick();
    }
}

std::uint32_t CDVDBurnerGrabber::TestUnitReady() {
    if (Send(DiscEventKind::MountingDisc) == 0) return BurnerCode::Cancelled;
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::MountFailed;
    TimeoutWatch watch(*this, kTrayLimitMs, 3, env_.watchPollWait);
    int failures = 0;
    std::uint32_t result = BurnerCode::MountFailed;
    while (true) {
        const auto exception = handle_->TestUnitReady(error_);
        watch.Polled();
        // Stored directly instead of through KitOk(), which would log each failed attempt.
        error_.exception = exception;
        if (exception == kit::kExceptionNone) {
            result = BurnerCode::Success;
            break;
        }
        // A cancelled call while the watch still runs ends as Cancelled at once. When the watch
        // has ended, the code below goes by the reason: Cancelled for the caller, MountFailed for
        // the time limit.
        if (exception == kit::kExceptionCancelled && !watch.Ended()) {
            WriteExceptionLog();
            result = BurnerCode::Cancelled;
            break;
        }
        // Only the first failure is worth a line: a drive spinning up fails many times.
        if (failures++ == 0) WriteExceptionLog();
        if (watch.Ended()) {
            result = watch.EndedByCaller() ? BurnerCode::Cancelled : BurnerCode::MountFailed;
            break;
        }
        // One attempt per tick of the watch (100 ms), not a busy loop against the drive.
        watch.WaitTick();
    }
    watch.Finish();
    if (failures > 0) {
        // The successful attempt is not among the failures and is added: three failures and a
        // success log 4 attempts, three failures without one log 3.
        Log((result == BurnerCode::Success ? "Drive ready after " : "Drive not ready after ") +
            std::to_string(failures + (result == BurnerCode::Success ? 1 : 0)) + " attempts.");
    }
    return result;
}

// --- kit callback ---

std::int32_t CDVDBurnerGrabber::KitCallback(std::int32_t number, void* context, void* first, void* second) {
    // For this number the context is a plain 32-bit counter and not an object of this class, so it
    // must be dealt with before the cast below.
    if (number == kit::KitCallbackNumber::Counter) {
        if (context) ++*static_cast<std::uint32_t*>(context);
        return 0;
    }
    if (!context) return -1;
    return static_cast<CDVDBurnerGrabber*>(context)->OnKitCallback(number, first, second);
}

std::int32_t CDVDBurnerGrabber::OnKitCallback(std::int32_t number, void* first, void* second) {
    auto u64 = [](void* p) { return p ? *static_cast<std::uint64_t*>(p) : 0; };
    auto u32 = [](void* p) { return p ? *static_cast<std::uint32_t*>(p) : 0; };
    // 300 of 1200 gives 25; a total of 0 gives 0 instead of a division by zero.
    auto percent = [](std::uint64_t done, std::uint64_t total) {
        return static_cast<std::int32_t>(total ? done * 100 / total : 0);
    };
    switch (number) {
        case 3: {
            auto* record = static_cast<kit::NameClashRecord*>(first);
            if (!record) return -1;
            if (record->joliet) {
                MakeUniqueJolietName(record->JolietBuffer(), env_.localTime());
            } else {
                MakeUniqueIsoName(record->IsoBuffer());
            }
            record->action = kit::NameClashRecord::kActionRenamed;
            return 0;
        }
        case 5:
            stored_ = {u64(first), u64(second)};
            return 0;
        case 6: {
            stored_[0] = u64(first);
            // Reports directly and not through SendFromKit(), so a 0 goes back to the kit without
            // a CancelBurnGrab() call.
            const std::uint32_t answer = frame_.Report(DiscEventKind::FillingCache, 0, 0, kNoRecord);
            return answer == kNoRecord ? -1 : static_cast<std::int32_t>(answer);
        }
        case 7:
            return SendFromKit(DiscEventKind::CacheFilled, 0, 0);
        case 8:
            return SendFromKit(DiscEventKind::ClearingCache, 0, 0);
        case 9:
            return SendFromKit(DiscEventKind::CacheCleared, 0, 0);
        case 11:
        case 12: {
            // The total comes first here. Number 36 passes the amount done first, and both as
            // 32-bit values, so the two cases cannot share their reads.
            const std::uint64_t total = u64(first), done = u64(second);
            CalculateSpeed(done);
            if (number == 11 && !options_.safeReadingFixed)
                SafeReadingRule(total > done ? total - done : 0, 0, 100);
            const std::int32_t p = percent(done, total);
            // The speed was already updated above, so callbacks dropped here still count in the
            // average that goes out with the next changed percentage.
            if (p == lastPercent_) return 0;
            lastPercent_ = p;
            return SendFromKit(number == 11 ? DiscEventKind::ReadProgress : DiscEventKind::WriteProgress,
                               static_cast<std::uint32_t>(p), CalculateAverageSpeed());
        }
        case 13:
        case 15:
        case 17:
        case 37:
        case 38:
            stored_ = {u64(first), u64(second)};
            return 0;
        case 14:
            stored_ = {u64(first), u64(second)};
            return SendFromKit(DiscEventKind::TrackProgress, static_cast<std::uint32_t>(stored_[1]),
                               static_cast<std::uint32_t>(stored_[0]));
        case 16:
            stored_ = {u64(first), u64(second)};
            // The kit's number goes out one higher: section 0 is reported as 1.
            return SendFromKit(DiscEventKind::SectionProgress, static_cast<std::uint32_t>(stored_[1]),
                               static_cast<std::uint32_t>(stored_[0] + 1));
        case 18:
        case 19:
        case 20: {
            if (!options_.safeReadingFixed) SafeReading(true);
            const std::uint64_t block = u64(first);
            stored_ = {block, u64(second)};
            auto& repeat = repeats_[static_cast<std::size_t>(number - 18)];
            // Numbers 18 to 20 use the slots 0 to 2 and three successive event kinds. The count
            // grows while the block equals the last progress position and falls to 0 otherwise.
            repeat = block == lastPosition_ ? repeat + 1 : 0;
            return SendFromKit(DiscEventKind::BadBlock + static_cast<std::uint32_t>(number - 18),
                               static_cast<std::uint32_t>(block), repeat);
        }
        case 21:
        case 23:
        case 30:
            return SendFromKit(DiscEventKind::Formatting, 0, 0);
        case 22:
        case 24:
        case 31:
            return SendFromKit(DiscEventKind::FormattingFinished, 0, 0);
        case 26:
            stored_ = {u64(first), u32(second)};
            return SendFromKit(DiscEventKind::KitPhase, static_cast<std::uint32_t>(stored_[1]), 0);
        case 27:
            return SendFromKit(DiscEventKind::Padding, 0, 0);
        case 28:
            return SendFromKit(DiscEventKind::PaddingFinished, 0, 0);
        case 36: {
            const std::uint64_t done = u32(first), total = u32(second);
            CalculateSpeed(done);
            if (!options_.safeReadingFixed) SafeReadingRule(total > done ? total - done : 0, 1000, 200);
            const std::int32_t p = percent(done, total);
            if (p == lastPercent_) return 0;
            lastPercent_ = p;
            return SendFromKit(DiscEventKind::VerifyProgress, static_cast<std::uint32_t>(p),
                               CalculateAverageSpeed());
        }
        case 39: {
            const std::uint64_t total = u64(first), done = u64(second);
            if (total == 0) return 0;
            return SendFromKit(DiscEventKind::PadProgress, static_cast<std::uint32_t>(done * 100 / total), 0);
        }
        case 40:
            return SendFromKit(DiscEventKind::WriteProgress, 0, 0);
        case 41:
            return SendFromKit(DiscEventKind::WriteProgress, 100, 0);
        case 10:
            env_.clock->SleepFor(100ms);
            return 0;
        default:
            // Numbers above 41 wait 100 ms as number 10 does; lower ones without a case return at
            // once.
            if (number > 41) env_.clock->SleepFor(100ms);
            return 0;
    }
}

// --- speed figures ---

void CDVDBurnerGrabber::InitCallbackVars(std::uint32_t bytesPerBlock, std::uint32_t rateKBps) {
    bytesPerBlock_ = bytesPerBlock;
    rate1x_ = rateKBps;
    haveReading_ = false;
    lastReadingMs_ = 0;
    lastPosition_ = 0;
    lastDelta_ = 0;
    accumulatedMs_ = 0;
    accumulatedAmount_ = 0;
    repeats_.fill(0);
    safeReadingOn_ = false;
    safeReadingCount_ = 0;
    lastPercent_ = -1;
}

void CDVDBurnerGrabber::CalculateSpeed(std::uint64_t position) {
    // A position that went back counts as no progress; the unsigned subtraction would otherwise
    // wrap to a huge step.
    const std::uint64_t delta = position >= lastPosition_ ? position - lastPosition_ : 0;
    const std::uint64_t now = env_.clock->NowMs();
    const std::uint64_t elapsed = haveReading_ && now > lastReadingMs_ ? now - lastReadingMs_ : 0;
    accumulatedAmount_ += delta;
    accumulatedMs_ += elapsed;
    // Kilobytes per second: 75 blocks of 2048 bytes are 150 KB, and over 500 ms that gives 150 *
    // 1000 / 500 = 300. Without a measured interval the speed is 0.
    currentSpeed_ = elapsed ? static_cast<std::uint32_t>(delta * bytesPerBlock_ / 1024 * 1000 / elapsed) : 0;
    haveReading_ = true;
    lastReadingMs_ = now;
    lastDelta_ = delta;
    lastPosition_ = position;
}

std::uint32_t CDVDBurnerGrabber::CalculateAverageSpeed() {
    const std::uint32_t average =
        accumulatedMs_
            ? static_cast<std::uint32_t>(accumulatedAmount_ * bytesPerBlock_ / 1024 * 1000 / accumulatedMs_)
            : 0;
    // Reading the average starts a new window, so a second call with no callback in between
    // returns 0.
    accumulatedAmount_ = 0;
    accumulatedMs_ = 0;
    return average;
}

void CDVDBurnerGrabber::SafeReading(bool on) {
    if (env_.kit) env_.kit->SetSafeGrabbing(on);
}

void CDVDBurnerGrabber::SafeReadingRule(std::uint64_t remaining, std::uint64_t closeBelow,
                                        int reportsBeforeOff) {
    ++safeReadingCount_;
    // With closeBelow 0 the end is near when less than one and a half of the last step remains:
    // after a step of 100, 149 is near and 150 is not.
    const bool nearEnd = closeBelow ? remaining < closeBelow : lastDelta_ * 3 / 2 > remaining;
    if (nearEnd) {
        SafeReading(true);
    } else if (currentSpeed_ < 1352) {
        if (!safeReadingOn_) SafeReading(true);
        // A slow report restarts the count, so with a limit of 100 safe reading can go off at the
        // 101st report after the last slow one.
        safeReadingCount_ = 0;
        safeReadingOn_ = true;
    } else if (safeReadingCount_ > reportsBeforeOff) {
        SafeReading(false);
        safeReadingOn_ = false;
    }
}

}  // namespace rondelinectrl
