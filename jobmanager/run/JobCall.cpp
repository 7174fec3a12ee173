#include "jobmanager/run/JobCall.h"

#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/binding/CRondelineDLL.h"

namespace brisquel::jobmanager {
namespace {

// The question the library asks before each disc of a burn whose files come from the burner's
// track table: its answer fills the table (an image file, or an album's tracks).
std::uint32_t TrackListQuestion(std::int32_t jobMode) {
    namespace Kind = rondelinectrl::DiscEventKind;
    switch (jobMode) {
        case kJobDataBurn:
            return Kind::DataBurnStarting;
        case kJobAudioBurn:
            return Kind::AudioBurnStarting;
        case kJobMixedBurn:
            return Kind::MixedBurnStarting;
        default:
            return 0;
    }
}

}  // namespace

JobCallResult CallJobFunction(const RunEnvironment& env, int unit, JobRecord& job, std::uint32_t bufferSize) {
    CRondelineDLL& dll = env.dll;
    // One reading of the options for the whole call.
    const RunOptions o = env.options;
    const RobotCallbackRecord robot = env.callbacks.robot;
    const DiscCallbackRecord disc = env.callbacks.disc;
    const auto context = reinterpret_cast<std::uintptr_t>(&job);
    const bool labelSet = !job.LabelFile.empty();
    const std::int32_t device = unit;

    switch (job.JobMode) {
        case kJobPrintOnly:
            return {true,
                    dll.dllPrintOnly(device, context, job.Quantity, job.UntilEmpty, o.kiosk, robot, disc)};
        case kJobDataBurn:
        case kJobDataProjectBurn:
        case kJobAudioBurn:
        case kJobMixedBurn: {
            // Burner 0 is given the job's track list as the job starts too, not only when its
            // first disc asks: the library takes the files the table names as its run starts,
            // and holds every later disc against what it took. GO's record stays with the job to
            // its end: before the run takes its first blank it asks for its sources to be held
            // against that record (DiscEventKind::SourcesBeforeBlank), after it took its own, so
            // that the library's record is GO's; a file changed since GO (the refused answer
            // here) ends the run there, with the file named, before a blank moves.
            if (const std::uint32_t question = TrackListQuestion(job.JobMode))
                disc.Call(device, 0, question, 1, 0, context);
            auto burn = labelSet ? dll.dllBurnAndPrint : dll.dllBurnOnly;
            return {true, burn(device, context, bufferSize, job.JobMode, job.Quantity, job.UntilEmpty,
                               job.TestWrite, job.FinalizeDisc, job.VerifyAfterBurn, job.VerifyOnly,
                               job.CheckDiscCapacity, job.Iso9660Level2, job.Joliet, job.CdromXa,
                               job.SubChannelRepair, o.kiosk, o.ejectBadDiscs, o.safeGrabbing, robot, disc)};
        }
        case kJobDvdVideoBurn: {
            // The library takes the folder's files as its run starts; before its first blank
            // it asks for them to be held against GO's record, which stays with the job.
            auto burn = labelSet ? dll.dllDVDVideoBurnAndPrint : dll.dllDVDVideoBurnOnly;
            return {true, burn(device, context, bufferSize, job.VideoTsFolder.c_str(),
                               job.VolumeLabel.c_str(), job.Publisher.c_str(), job.Application.c_str(),
                               job.Quantity, job.UntilEmpty, job.TestWrite, job.FinalizeDisc,
                               job.VerifyAfterBurn, job.VerifyOnly, job.CheckDiscCapacity, job.CdromXa,
                               o.kiosk, o.ejectBadDiscs, o.safeGrabbing, robot, disc)};
        }
        case kJobDiscToImage:
            return {true,
                    dll.dllRipDisc(device, context, bufferSize, job.Quantity, job.UntilEmpty, job.RipFormat,
                                   job.ImageFolder.c_str(), o.kiosk, o.safeGrabbing, robot, disc)};
        case kJobDiscToDisc:
            return {true, dll.dllTwinplate(device, context, bufferSize, job.SourceDrive, labelSet ? 1 : 0,
                                           job.ImageFolder.c_str(), job.Quantity, job.UntilEmpty,
                                           job.TestWrite, job.FinalizeDisc, job.VerifyAfterBurn,
                                           job.VerifyOnly, job.CheckDiscCapacity, job.Iso9660Level2,
                                           job.Joliet, job.CdromXa, job.SubChannelRepair, o.kiosk,
                                           o.ejectBadDiscs, o.safeGrabbing, robot, disc)};
        case kJobStreaming:
            return {true,
                    dll.dllStreamDisc(device, context, bufferSize, job.Quantity, job.UntilEmpty,
                                      job.ImageFolder.c_str(), job.VerifyAfterBurn, job.CheckDiscCapacity,
                                      o.kiosk, o.ejectBadDiscs, o.safeGrabbing, robot, disc)};
        case kJobAutoInsert:
            return {true, dll.dllAutoInsert(device, context, job.Quantity, job.UntilEmpty, o.kiosk,
                                            o.ejectBadDiscs, robot, disc)};
        default:
            return {};
    }
}

}  // namespace brisquel::jobmanager
