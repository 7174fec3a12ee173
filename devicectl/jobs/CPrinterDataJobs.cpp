// The unit record's print-only and one-disc-at-a-time jobs.

#include "devicectl/jobs/CPrinterData.h"

namespace rondelinectrl {

// Each hook captures this and asks handOff_ or printer_ when it is called, not when it is built. A
// run therefore sees the state of the moment, and the hooks must not outlive this record.
LabelOutcomes::Hooks CPrinterData::LabelJobs() {
    LabelOutcomes::Hooks labels;
    labels.lastLabelJob = [this] { return handOff_->LastLabelJob(); };
    labels.jobStatus = [this](int jobId) { return printer_->GetJobStatus(jobId); };
    labels.cancelJob = [this](int jobId) { return printer_->CancelJob(jobId); };
    labels.openJobs = [this] { return printer_->OpenJobs(); };
    labels.jobDetails = [this](int jobId) { return printer_->JobDetails(jobId); };
    labels.labelOwner = [this](int jobId) {
        // None leaves the switch for the shared return below, which also answers for a value
        // outside the three cases.
        switch (handOff_->LabelOwner(jobId)) {
            case brisquel::devicectl::LabelHandOff::Owner::ThisRun:
                return LabelOwner::ThisRun;
            case brisquel::devicectl::LabelHandOff::Owner::EarlierRun:
                return LabelOwner::EarlierRun;
            case brisquel::devicectl::LabelHandOff::Owner::None:
                break;
        }
        return LabelOwner::None;
    };
    labels.feed = [this](int jobId) { return handOff_->Claim().Feed(jobId); };
    labels.holdsPrinter = [this] { return handOff_->Claim().Holding(); };
    // Only the designer's labels go through the queue's filter, which reports their pages.
    labels.pagesDone = [this](int jobId) -> std::optional<int> {
        // An empty optional says that no page count is available, which is different from a count
        // of 0 pages.
        if (!handOff_->PrintedByDesigner(jobId)) return std::nullopt;
        return printer_->JobPagesDone(jobId);
    };
    labels.withdraw = [this](int jobId) { return handOff_->Claim().Withdraw(jobId); };
    labels.holdsAsTaken = [this]() -> std::optional<std::uint32_t> {
        // Holding() is asked first so that "nothing is held" comes back as an empty optional and
        // not as a number the caller would take for a real count.
        if (!handOff_->Claim().Holding()) return std::nullopt;
        return handOff_->Claim().HoldsAsTaken();
    };
    labels.holdsNow = [this] { return handOff_->Claim().Holds(); };
    // The spooler's highest job id is asked a moment before the hold is taken, so a print with
    // a higher id that did not go to the printer cannot go there during the run.
    labels.highestJobBeforeHold = [this]() -> std::optional<int> {
        // Without a hold there is no moment before it to speak of, so the id is left empty and no
        // job can be compared with it.
        if (!handOff_->Claim().Holding()) return std::nullopt;
        return handOff_->HighestJobBeforeRun();
    };
    return labels;
}

// Device() is asked for each line as it is logged, and the returned function is tied to this
// record's lifetime.
LabelOutcomes::Log CPrinterData::EventLog() {
    return [this](std::string_view text) { log_(Device(), text); };
}

std::uint32_t CPrinterData::PrintOnly(const PrintOnlyArguments& arguments) {
    Trace("CPrinterData::PrintOnly");
    // Read once before the hold and passed by value, so the whole run works with one answer.
    const bool hasDrive = printer_->GetDriveType() != 0;
    // WithPrinterHeld gets the run as a callback and so decides when it starts. The captures are
    // references to this call's locals and arguments, so the run has to end before this method
    // returns.
    return WithPrinterHeld(RecordsOf(arguments), [&] {
        return RunPrintOnly(*engine_, arguments, hasDrive, EventLog(), LabelJobs());
    });
}

// The job's arguments are copied into the wider one-disc form, whose other fields keep their
// defaults. Unlike PrintOnly, this goes to RunOneDisc without WithPrinterHeld, as do the other
// one-disc methods below.
std::uint32_t CPrinterData::BurnOnly(const BurnJobArguments& arguments) {
    Trace("CPrinterData::BurnOnly");
    OneDiscArguments run;
    run.job = arguments;
    return RunOneDisc(*engine_, run, OneDiscWork::Burn);
}

std::uint32_t CPrinterData::DVDVideoBurnOnly(const BurnJobArguments& arguments,
                                             const DvdVideoArguments& source) {
    Trace("CPrinterData::DVDVideoBurnOnly");
    OneDiscArguments run;
    run.job = arguments;
    // Only this job fills in the DVD sources; the work value passed with them is what selects the
    // DVD-video burn.
    run.dvd = source;
    return RunOneDisc(*engine_, run, OneDiscWork::DvdVideo);
}

// The caller has already filled the one-disc form, so it goes on unchanged; only the work value
// separates this from StreamDisc.
std::uint32_t CPrinterData::RipDisc(const OneDiscArguments& arguments) {
    Trace("CPrinterData::RipDisc");
    return RunOneDisc(*engine_, arguments, OneDiscWork::Rip);
}

std::uint32_t CPrinterData::StreamDisc(const OneDiscArguments& arguments) {
    Trace("CPrinterData::StreamDisc");
    return RunOneDisc(*engine_, arguments, OneDiscWork::Stream);
}

std::uint32_t CPrinterData::AutoInsert(const BurnJobArguments& arguments) {
    Trace("CPrinterData::AutoInsert");
    OneDiscArguments run;
    run.job = arguments;
    return RunOneDisc(*engine_, run, OneDiscWork::AutoInsert);
}

// Lends the twinplate run the engine, the source drive and the record's own jobs. The parts hold
// plain pointers and a captured this, so they are good only while this call lasts.
std::uint32_t CPrinterData::Twinplate(const TwinplateArguments& arguments, SourceDrive& source) {
    Trace("CPrinterData::Twinplate");
    TwinplateParts parts;
    parts.engine = engine_.get();
    parts.source = &source;
    parts.sourceBusy = &externalBusy_;
    // The run's reset has no tray argument; ResetMachine is given 0 for closeTray each time.
    parts.reset = [this](std::uintptr_t context, const RobotCallbackRecord& robot,
                         const DiscCallbackRecord& disc) { return ResetMachine(context, 0, robot, disc); };
    parts.reconnect = [this] { return ReConnect(); };
    parts.setTrackInfo = [this](std::int32_t track, const std::string& file, const std::string& second,
                                const std::string& third, std::int32_t mode, std::int32_t session,
                                std::uint32_t sizeLow, std::uint32_t sizeHigh) {
        // The order of the arguments changes here: the track comes first in the hook but fifth in
        // SetTrackInfo, after a fixed 0 and the three texts. Track 3 with mode 1 and session 2
        // becomes SetTrackInfo(0, file, second, third, 3, 1, 2, sizeLow, sizeHigh).
        SetTrackInfo(0, file, second, third, track, mode, session, sizeLow, sizeHigh);
    };
    // Burns go back through the record's public jobs, so they take the same steps as a job started
    // directly.
    parts.burnAndPrint = [this](const BurnJobArguments& burn) { return BurnAndPrint(burn); };
    parts.burnOnly = [this](const BurnJobArguments& burn) { return BurnOnly(burn); };
    return RunTwinplate(parts, arguments);
}

}  // namespace rondelinectrl
