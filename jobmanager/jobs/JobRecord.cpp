/*
 * Builds the record a new queue row starts from; fields not set here keep JobRecord's own
 * defaults, mostly zero or empty, so a new option that should start switched on must be set here
 * too.
 */
#include "jobmanager/jobs/JobRecord.h"

namespace brisquel::jobmanager {

JobRecord NewJobRecord(const FailureLabelDefaults& defaults) {
    JobRecord job;
    job.FailedBurn = defaults.failedBurn;
    job.FailedOther = defaults.failedOther;
    job.JobMode = kJobDataBurn;
    job.Quantity = 1;
    job.AmplifyWeakSectors = 1;
    job.CheckDiscCapacity = 1;
    job.FinalizeDisc = 1;
    job.Joliet = 1;
    job.Iso9660Level2 = 1;
    job.RawSubManualLeadin = 1;
    job.SubChannelRepair = 1;
    job.VolumeLabel = "DVDVideo";
    job.Application = "Trundlebay";
    job.FailedBurnPRN = defaults.failedBurnPrn;
    job.FailedOtherPRN = defaults.failedOtherPrn;
    return job;
}

}  // namespace brisquel::jobmanager
