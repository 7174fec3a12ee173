/*
 * Builds the parts of one unit (robot link, burners, printer with its label hand-off, job engine)
 * and passes each operation on to the part that does it. Install() replaces the default parts with
 * those of a setup and ends by giving them the unit index. Single operations run on the caller's
 * thread or start a worker on a burner or the robot, while printing jobs run the engine inside
 * WithPrinterHeld(). Parts refer to one another by reference or raw pointer, so the order of
 * building and tearing down matters, and neither may happen while a worker still runs.
 */
#include "devicectl/jobs/CPrinterData.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "devicectl/burner/LibraryBurnKit.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/LibraryApp.h"
#include "devicectl/exports/RunRefusal.h"
#include "devicectl/jobs/PrintsFromElsewhere.h"
#include "devicectl/robot/RobotCommand.h"
#include "driver/plugins/common/OperatorGroupFile.h"
#include "platform/serial/CSerialException.h"
#include "platform/serial/CSerialPort.h"

namespace rondelinectrl {

namespace {

using brisquel::devicectl::CPrinter;
using brisquel::devicectl::LabelHandOff;

}  // namespace

// Builds a full set of parts from an empty setup, because the accessors and operations dereference
// the part pointers without a null check and may be called before Install().
CPrinterData::CPrinterData() {
    UnitSetup setup;
    Build(setup);
}

// Tears the unit down in one of two ways, depending on whether its workers end within the limit.
// After the release branch the member destructors find empty pointers and destroy nothing.
CPrinterData::~CPrinterData() {
    if (!WaitForWorkers(kWorkerJoinLimit)) {
        // A worker given up as stuck still runs: the parts it works on are left to the
        // process with it rather than destroyed under it, and the process may end.
        for (auto& burner : burners_) static_cast<void>(burner.release());
        for (auto& burner : jobBurners_) static_cast<void>(burner.release());
        for (auto& hold : holds_) static_cast<void>(hold.release());
        static_cast<void>(handler_.release());
        static_cast<void>(jobRobot_.release());
        static_cast<void>(engine_.release());
        static_cast<void>(maintenanceRobot_.release());
        static_cast<void>(maintenance_.release());
        static_cast<void>(handOff_.release());
        static_cast<void>(printer_.release());
        return;
    }
    // Users go before what they use: the engine holds raw pointers to the job burners and the job
    // robot, these wrap the burners and the handler, and the hand-off holds a reference to the
    // printer. The order is spelled out because the members' own reverse order would differ.
    maintenance_.reset();
    engine_.reset();
    for (auto& burner : jobBurners_) burner.reset();
    jobRobot_.reset();
    handler_.reset();
    for (auto& burner : burners_) burner.reset();
    handOff_.reset();
    printer_.reset();
}

// The limit applies to each worker in turn, not to the whole call: with 10 seconds and two stuck
// workers the call takes at least 20 seconds before it gives false.
bool CPrinterData::WaitForWorkers(std::chrono::milliseconds limit) {
    bool ended = frames_.Robot().WaitForWorkerFor(limit);
    // The wait stands left of && so that it runs even when an earlier worker did not end; the
    // other way round, the first stuck worker would end the waiting for the rest.
    for (std::int32_t b = 0; b < kBurnersPerUnit; ++b)
        ended = frames_.Burner(b).WaitForWorkerFor(limit) && ended;
    return ended;
}

// Drops the old parts and makes new ones from the setup. The caller must have made sure that no
// worker runs. The setup is taken by non-const reference because its port is moved out; settings
// made on the old parts, such as names and paths, are lost and must be set again.
void CPrinterData::Build(UnitSetup& setup) {
    // Records installed in the frames may point into the parts made before (the job
    // engine's forwarders): nothing reports through them any more.
    frames_.Robot().Install({}, 0);
    for (std::int32_t b = 0; b < kBurnersPerUnit; ++b) frames_.Burner(b).Install({}, 0);
    // The clock is kept as a raw pointer here and in the parts built below, so a clock given in
    // the setup must outlive this record.
    clock_ = setup.clock ? setup.clock : &brisquel::SystemClock();
    log_ = setup.log ? setup.log
                     : [](int device, std::string_view text) { LibraryApp().WriteEventLog(device, text); };
    // Same rule as in the destructor: what points into another part goes before that part. The new
    // parts are then made the other way round, starting with the printer.
    maintenance_.reset();
    engine_.reset();
    jobRobot_.reset();
    for (auto& burner : jobBurners_) burner.reset();
    handler_.reset();
    for (auto& hold : holds_) hold.reset();
    for (auto& burner : burners_) burner.reset();
    handOff_.reset();
    printer_ = std::make_unique<CPrinter>(setup.spooler, *clock_);
    handOff_ = std::make_unique<LabelHandOff>(*printer_,
                                              brisquel::devicectl::DefaultDesignerRun(LibraryApp()), *clock_);

    BurnerEnvironment environment;
    environment.kit = setup.kit ? setup.kit : &LibraryBurnKit();
    // Burners can run on a clock of their own; without one they share the unit's clock.
    environment.clock = setup.burnerClock ? setup.burnerClock : clock_;
    environment.log = log_;
    for (std::size_t b = 0; b < burners_.size(); ++b) {
        const auto index = static_cast<std::int32_t>(b);
        burners_[b] = std::make_unique<CDVDBurnerGrabber>(environment, frames_.Burner(index));
        // The hold and the job adapter both keep a reference to this burner, so all three are made
        // together and replaced together.
        holds_[b] = std::make_unique<BurnerHold>(*burners_[b]);
        jobBurners_[b] = std::make_unique<GrabberJobBurner>(*burners_[b], frames_.Burner(index));
    }

    HandlerServices services;
    services.clock = clock_;
    // The handler gets a log only when the setup brings one, and its lines then go out with index
    // -1 rather than the unit's. Without one, services.log keeps its default.
    if (setup.log) {
        services.log = [log = setup.log](std::string_view text) { log(-1, text); };
    }
    services.restarter = setup.restarter;
    services.images = setup.images;
    auto port = setup.port ? std::move(setup.port) : std::make_unique<brisquel::serial::CSerialPort>();
    handler_ = std::make_unique<CHandler>(frames_.Robot(), std::move(port), std::move(services));
    jobRobot_ = std::make_unique<HandlerJobRobot>(*handler_, frames_.Robot());

    JobEngine::Parts parts;
    parts.frames = &frames_;
    // A robot or burner given in the setup takes the place of the unit's own adapter in the engine
    // only. The choice is made per burner, so a setup can replace burner 0 and leave the others as
    // they are.
    parts.robot = setup.jobRobot ? setup.jobRobot : jobRobot_.get();
    for (std::size_t b = 0; b < jobBurners_.size(); ++b) {
        parts.burners[b] = setup.jobBurners[b] ? setup.jobBurners[b] : jobBurners_[b].get();
    }
    parts.clock = clock_;
    // The callbacks capture this and look up the hand-off, the log and the index when called. An
    // index set later by InitHandler() therefore shows in the engine's log lines without
    // rebuilding the engine.
    parts.addPrintsSent = [this](int delta) { handOff_->AddPrintsSent(delta); };
    parts.trace = [](std::string_view name) { LibraryApp().DebugTrace(name); };
    parts.log = [this](std::string_view text) { log_(Device(), text); };
    engine_ = std::make_unique<JobEngine>(std::move(parts));
    BuildMaintenance(setup);
}

// Waits, builds, fills in the settings and sets the index last. When a worker still runs it
// returns early, leaving the old parts, settings and index in place; the setup is then discarded.
void CPrinterData::Install(std::int32_t device, UnitSetup setup) {
    Trace("CPrinterData::Install");
    // The parts are made anew: not while a worker (one given up as stuck) still works on them.
    if (!WaitForWorkers(kWorkerJoinLimit)) {
        // Logs under the index passed in, since device_ may still be -1 at this point.
        log_(device, "The unit was not set up again: a worker of its last operation still runs.");
        return;
    }
    Build(setup);
    printer_->SetName(setup.printerName);
    printer_->SetDriveType(setup.driveType);
    // Keeps the count within the arrays: -1 becomes 0, and a count above kBurnersPerUnit becomes
    // kBurnersPerUnit.
    burnerCount_ = std::clamp(setup.burnerCount, 0, kBurnersPerUnit);
    handler_->SetDevicePath(setup.robotPort);
    handler_->SetDeviceIds(setup.bridgeDeviceId, setup.restartDeviceId);
    // Drive records go to each burner slot, also to those past burnerCount_; the count only limits
    // what the handler is given below.
    for (std::int32_t b = 0; b < kBurnersPerUnit; ++b) {
        const auto i = static_cast<std::size_t>(b);
        burners_[i]->SetDriveRecord(setup.driveListIndex[i], setup.drives[i]);
    }
    std::vector<HeldBurner*> held;
    // With a count of 2 the handler gets holds 0 and 1. The pointers do not own: holds_ does, and
    // Build() drops the handler before the holds.
    for (std::int32_t b = 0; b < burnerCount_; ++b) held.push_back(holds_[static_cast<std::size_t>(b)].get());
    handler_->SetBurners(std::move(held));
    // Must follow Build(), because the new handler and burners do not know the unit's index yet.
    InitHandler(device);
}

void CPrinterData::Trace(std::string_view name) const {
    LibraryApp().DebugTrace(name);
}

// The bounds check that the burner operations rely on: a bad index throws before the array is
// touched, and so before a worker starts or a setting changes.
CDVDBurnerGrabber& CPrinterData::Burner(std::int32_t burner) {
    if (!IsBurnerIndex(burner)) throw std::out_of_range("burner index out of range");
    return *burners_[static_cast<std::size_t>(burner)];
}

// Spreads the index to the places that keep a copy: this record, the handler, the burner frames
// and the burners. Changing device_ alone would leave the others with the old index.
void CPrinterData::InitHandler(std::int32_t device) {
    Trace("CPrinterData::InitHandler");
    device_.store(device);
    handler_->InitHandler(device);
    for (std::int32_t b = 0; b < kBurnersPerUnit; ++b) {
        frames_.Burner(b).SetIndexes(device, b);
        burners_[static_cast<std::size_t>(b)]->InitHandler(device, b);
    }
}

// False has two meanings here: the drive object was destroyed on request (size 0), or it could not
// be made ready.
bool CPrinterData::CreateBurner(std::int32_t burner, std::uint32_t bufferSize) {
    Trace("CPrinterData::CreateBurner");
    if (bufferSize == 0) {
        Burner(burner).Destroy(0);
        return false;
    }
    return Burner(burner).Create(bufferSize, 0);
}

// Asks the unit's own adapter, even when the engine was given another burner by the setup.
std::uint32_t CPrinterData::GetBurnerStatus(std::int32_t burner) {
    Trace("CPrinterData::GetBurnerStatus");
    Burner(burner);  // index check
    return jobBurners_[static_cast<std::size_t>(burner)]->TrayStatus();
}

std::int32_t CPrinterData::LoadStart() {
    Trace("CPrinterData::LoadStart");
    return handler_->LoadStart();
}

std::int32_t CPrinterData::EjectStart() {
    Trace("CPrinterData::EjectStart");
    return handler_->EjectStart();
}

std::uint32_t CPrinterData::TrayFinish() {
    Trace("CPrinterData::TrayFinish");
    return handler_->TrayFinish();
}

std::uint32_t CPrinterData::GetLastRetVal() const {
    Trace("CPrinterData::GetLastRetVal");
    return handler_->GetLastRetVal();
}

std::uint32_t CPrinterData::GetDiscLastRetVal(std::int32_t burner) {
    Trace("CPrinterData::GetDiscLastRetVal");
    return Burner(burner).GetLastRetVal();
}

// The record and context are stored first, so that the query already runs with this caller's
// callback in place.
std::uint32_t CPrinterData::GetStatus(std::uintptr_t context, const RobotCallbackRecord& record) {
    Trace("CPrinterData::GetStatus");
    handler_->SetCallback(record, context);
    return handler_->GetStatus(false, true, CHandler::kStatusSeconds);
}

void CPrinterData::SetTrackInfo(std::int32_t burner, std::string_view file, std::string_view artist,
                                std::string_view title, std::int32_t track, std::int32_t mode,
                                std::int32_t session, std::uint32_t sizeLow, std::uint32_t sizeHigh) {
    Trace("CPrinterData::SetTrackInfo");
    auto& tracks = Burner(burner).Tracks();
    // The order of arguments differs from this method's own: session, mode, track here against
    // track, mode, session above. All three are integers, so a mix-up would compile. Artist and
    // title are then filed under the same track number.
    tracks.SetTrackInfo(file, session, mode, track, sizeLow, sizeHigh);
    tracks.SetCDTextArtist(artist, track);
    tracks.SetCDTextTitle(title, track);
}

int CPrinterData::PrintPRNFile(const std::filesystem::path& file) {
    Trace("CPrinterData::PrintPRNFile");
    return printer_->PrintPRNFile(file);
}

std::int32_t CPrinterData::GetJobStatus(int jobId) {
    Trace("CPrinterData::GetJobStatus");
    return printer_->GetJobStatus(jobId);
}

// Without a queue name from the caller, the label goes to the queue named by the unit's printer,
// as set by Install().
int CPrinterData::SendPrint(const std::filesystem::path& file) {
    Trace("CPrinterData::SendPrint");
    return handOff_->SendPrint(printer_->GetName(), file);
}

int CPrinterData::SendPrint(std::string_view printerName, const std::filesystem::path& file) {
    Trace("CPrinterData::SendPrint");
    return handOff_->SendPrint(printerName, file);
}

int CPrinterData::PrintSent(int jobId) {
    Trace("CPrinterData::PrintSent");
    return handOff_->PrintSent(jobId);
}

int CPrinterData::CheckPrint() {
    Trace("CPrinterData::CheckPrint");
    return handOff_->CheckPrint();
}

// Only the robot's worker is waited for, as burners do not use the robot's port. A result of 0
// means that the worker still ran, or that the connect left the version unset.
std::uint32_t CPrinterData::ReConnect() {
    Trace("CPrinterData::ReConnect");
    if (!frames_.Robot().WaitForWorkerFor(kWorkerJoinLimit)) {
        log_(Device(), "The robot link was not reconnected: its last operation still runs.");
        return 0;
    }
    std::uint32_t version = 0;
    // A lost link only adds a log line; the version is returned as it stands in either case.
    if (handler_->ConnectRondeline(&version) == RobotResult::LinkLost)
        log_(Device(), "The robot link was not reconnected: its port could not be opened again.");
    return version;
}

int CPrinterData::RefreshFileSystem(std::string_view) {
    Trace("CPrinterData::RefreshFileSystem");
    return 1;
}

// Sends the command byte straight over the link instead of starting a robot worker, after a status
// query. An answer other than Ack and a serial failure end alike: a log line and 0.
std::uint32_t CPrinterData::OpenInk() {
    Trace("CPrinterData::OpenInk");
    handler_->GetStatus(false, true, CHandler::kStatusSeconds);
    try {
        CLoader& link = handler_->Link();
        link.TXbyte(RobotByte::InkChangePosition);
        if (link.RXbyte() == RobotByte::Ack) return 1;
    } catch (const brisquel::serial::CSerialException&) {
        // The link failed in the middle of the command (no answer within the read time):
        // not acknowledged either.
    }
    log_(-1, "Unit did not acknowledge action!");
    return 0;
}

WorkerStart CPrinterData::Action(std::uintptr_t context, std::uint32_t actionWord,
                                 const RobotCallbackRecord& record) {
    Trace("CPrinterData::Action");
    return handler_->Action(record, context, actionWord);
}

// Like the other burner starts below, this hands the grabber the thread routine to run and returns
// at once with the outcome of the start; the end of the operation is reported through the record.
WorkerStart CPrinterData::EjectBurner(std::int32_t burner, std::uintptr_t context,
                                      const DiscCallbackRecord& record) {
    Trace("CPrinterData::EjectBurner");
    return Burner(burner).StartWorker(record, context, &CDVDBurnerGrabber::RunEjectThread);
}

WorkerStart CPrinterData::LoadBurner(std::int32_t burner, std::uintptr_t context,
                                     const DiscCallbackRecord& record) {
    Trace("CPrinterData::LoadBurner");
    return Burner(burner).StartWorker(record, context, &CDVDBurnerGrabber::RunLoadThread);
}

WorkerStart CPrinterData::BurnFromFile(std::int32_t burner, std::uintptr_t context, const BurnStartValues& v,
                                       const DiscCallbackRecord& record) {
    Trace("CPrinterData::BurnFromFile");
    CDVDBurnerGrabber& drive = Burner(burner);
    // Settings go in before StartWorker(), because the worker may begin to read them as soon as it
    // is started.
    drive.InitBurn(v.ejectAfter, v.testWrite, v.leaveOpen, v.verifyAfter, v.verifyOnly, v.checkCapacity,
                   v.discAtOnceOption, v.safeReadingFixed);
    return drive.StartWorker(record, context, &CDVDBurnerGrabber::RunBurnFromFileThread);
}

WorkerStart CPrinterData::BurnFromTree(std::int32_t burner, std::uintptr_t context, const BurnStartValues& v,
                                       const DiscCallbackRecord& record) {
    Trace("CPrinterData::BurnFromTree");
    CDVDBurnerGrabber& drive = Burner(burner);
    // Folds the flag to 0 or 1, so a value of 5 is passed on as 1. The tree set-up, like the burn
    // set-up, has to be complete before the worker starts.
    drive.InitTree(v.xa, v.treeValue1, v.treeValue2, v.treeFlag != 0 ? 1 : 0);
    drive.InitBurn(v.ejectAfter, v.testWrite, v.leaveOpen, v.verifyAfter, v.verifyOnly, 0, v.discAtOnceOption,
                   v.safeReadingFixed);
    return drive.StartWorker(record, context, &CDVDBurnerGrabber::RunBurnFromTreeThread);
}

WorkerStart CPrinterData::BurnMixed(std::int32_t burner, std::uintptr_t context, const BurnStartValues& v,
                                    const DiscCallbackRecord& record) {
    Trace("CPrinterData::BurnMixed");
    CDVDBurnerGrabber& drive = Burner(burner);
    drive.InitTree(1, v.treeValue1, v.treeValue2, v.treeFlag != 0 ? 1 : 0);
    drive.InitBurn(v.ejectAfter, v.testWrite, 1, v.verifyAfter, v.verifyOnly, v.checkCapacity,
                   v.discAtOnceOption, v.safeReadingFixed);
    return drive.StartWorker(record, context, &CDVDBurnerGrabber::RunBurnMixedThread);
}

WorkerStart CPrinterData::BurnDVDVideo(std::int32_t burner, std::uintptr_t context,
                                       const DvdVideoArguments& source, const BurnStartValues& v,
                                       const DiscCallbackRecord& record) {
    Trace("CPrinterData::BurnDVDVideo");
    CDVDBurnerGrabber& drive = Burner(burner);
    // The DVD-Video start passes on the source folder and the three text fields before the common
    // burn values, all ahead of the start.
    drive.InitDVDVideo(source.folder, source.label, source.publisher, source.application);
    drive.InitBurn(v.ejectAfter, v.testWrite, v.leaveOpen, v.verifyAfter, v.verifyOnly, v.checkCapacity,
                   v.discAtOnceOption, v.safeReadingFixed);
    return drive.StartWorker(record, context, &CDVDBurnerGrabber::RunBurnDVDVideoThread);
}

WorkerStart CPrinterData::AutoInsertProcess(std::int32_t burner, std::uintptr_t context,
                                            const DiscCallbackRecord& record) {
    Trace("CPrinterData::AutoInsertProcess");
    return Burner(burner).StartWorker(record, context, &CDVDBurnerGrabber::RunAutoInsertThread);
}

// Tries to hold the printer, then either refuses the job or calls run on this thread and returns
// its result. An unheld printer is no reason to refuse when no daemon answers for the port; the
// other failures are.
std::uint32_t CPrinterData::WithPrinterHeld(const JobRecords& records,
                                            const std::function<std::uint32_t()>& run) {
    using Claim = brisquel::devicectl::PrinterClaim;
    Claim& claim = handOff_->Claim();
    const std::string port = printer_->PortName();
    // The spooler's highest job id just before the hold: a job above it came during the run.
    handOff_->BeginRun(port.empty() ? std::nullopt : printer_->HighestJobId());
    // Preset for a printer without a known port: Take() is not called, and the job goes the same
    // way as with no daemon, with this text as the reason in the trace.
    Claim::Taking taking{Claim::Outcome::NoDaemon, 0, "the spooler does not know the printer's port"};
    if (!port.empty()) taking = claim.Take(port);
    // 0 means go on; only the three refusing outcomes set it.
    std::uint32_t refusal = 0;
    switch (taking.outcome) {
        case Claim::Outcome::Taken:
            break;
        case Claim::Outcome::NoDaemon:
            Trace("the printer is not held for the run (" + taking.why +
                  "): its labels are told apart by the spooler alone");
            break;
        case Claim::Outcome::HeldByAnother:
            refusal = PrinterRefusal::HeldByAnother;
            break;
        case Claim::Outcome::NotOperator:
            refusal = PrinterRefusal::NotOperator;
            break;
        case Claim::Outcome::NoAnswer:
            refusal = PrinterRefusal::NoAnswer;
            break;
    }
    if (refusal != 0) {
        // Its labels would print on whatever else the printer is fed: no blank is burned.
        const std::string line = "The run did not start: " + taking.why + "; no disc was burned. " +
                                 RunRefusalAdvice(refusal, brisquel::driver::PublishedOperatorGroup());
        Trace(line);
        log_(Device(), line);
        // The engine would otherwise still have the records of an earlier job, as run() is not
        // called here. They must be stored before SendDisc(), so that the event goes to this
        // caller.
        engine_->StoreRecords(records.robot, records.disc, records.context);
        engine_->SendDisc(DiscEventKind::JobCompleted, 0, refusal);
        // The refusal travels in the event only. The return value is the same as for a completed
        // job, so a caller must look at the event to tell them apart.
        return JobResult::Completed;
    }
    // Gives up the hold on leaving the scope, also when run() throws. It is set up for the
    // NoDaemon case too, where nothing was taken.
    struct Release {
        Claim& claim;
        ~Release() { claim.Release(); }
    } release{claim};
    // Kept in a variable because there is work left to do before the return, while release is
    // still alive and the printer held.
    const std::uint32_t result = run();
    // What other users sent meanwhile waited at the spooler: named while the printer is still
    // held, before the daemon lets those prints go on.
    if (taking.outcome == Claim::Outcome::Taken) NamePrintsKeptForAfterTheRun(LabelJobs(), EventLog());
    return result;
}

// The lambda may capture the arguments by reference, since WithPrinterHeld() calls it before
// returning and does not keep it. The empty braces stand for the DVD-Video source, which this kind
// of work has not got.
std::uint32_t CPrinterData::BurnAndPrint(const BurnJobArguments& arguments) {
    Trace("CPrinterData::BurnAndPrint");
    return WithPrinterHeld(RecordsOf(arguments), [&] {
        return engine_->RunPipelined(arguments, PipelineWork::Burn, {}, EventLog(), LabelJobs());
    });
}

std::uint32_t CPrinterData::DVDVideoBurnAndPrint(const BurnJobArguments& arguments,
                                                 const DvdVideoArguments& source) {
    Trace("CPrinterData::DVDVideoBurnAndPrint");
    return WithPrinterHeld(RecordsOf(arguments), [&] {
        return engine_->RunPipelined(arguments, PipelineWork::DvdVideo, source, EventLog(), LabelJobs());
    });
}

std::uint32_t CPrinterData::AutoInsertAndPrint(const BurnJobArguments& arguments) {
    Trace("CPrinterData::AutoInsertAndPrint");
    return WithPrinterHeld(RecordsOf(arguments), [&] {
        return engine_->RunPipelined(arguments, PipelineWork::AutoInsert, {}, EventLog(), LabelJobs());
    });
}

// The array is a function-local static: it is built on the first call, and concurrent first calls
// wait for that to finish.
std::array<CPrinterData, 5>& Units() {
    static std::array<CPrinterData, 5> units;
    // A static initialiser, so the name source is registered once. It comes after the array
    // because UnitName() calls Units(), and entering it again while the array is being built would
    // be undefined behaviour.
    static const bool named = [] {
        LibraryApp().SetUnitNameSource(&UnitName);
        return true;
    }();
    (void)named;
    return units;
}

std::string UnitName(int device) {
    // Checked before indexing, as operator[] does not check. Log lines written with index -1 thus
    // get an empty name.
    if (!IsUnitIndex(device)) return {};
    return Units()[static_cast<std::size_t>(device)].PrinterName();
}

}  // namespace rondelinectrl
