#pragma once

#include "jobmanager/jobs/JobRecord.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace brisquel::jobmanager {

// The quantity a job may have, as the quantity field and its spin accept it.
inline constexpr std::int32_t kMinQuantity = 1;
inline constexpr std::int32_t kMaxQuantity = 99999;
// A quantity from a file or a field brought into that range.
constexpr std::int32_t ClampQuantity(std::int32_t quantity) {
    return std::clamp(quantity, kMinQuantity, kMaxQuantity);
}

// What the main dialog's job panel shows of the selected job, as plain values: the dialog
// moves them to and from its controls. The three DVD-video texts are the dialog's copies,
// which its DVD-video editor changes.
struct JobPanelValues {
    int jobTypePosition = -1;  // the checked job-type radio, -1 for none (see JobTypes.h)
    std::int32_t sourceDrive = 0;
    std::string fileText;  // the file field: the job mode's file, folder or command
    std::string labelFile;
    std::int32_t quantity = 1;
    bool untilEmpty = false;
    std::int32_t ripFormat = 0;
    std::int32_t executeOncePer = 0;
    std::int32_t media = 0;
    std::string volumeLabel;
    std::string publisher;
    std::string application;

    bool operator==(const JobPanelValues&) const = default;
};

// Copies the panel into the job: the mode from the radio position, the file field into the
// field the mode uses (kept as typed), the DVD-video texts for a DVD-video job, then the
// label, quantity, until-empty, format, execute-once-per and media values.
void ScreenToJob(const JobPanelValues& panel, bool advanced, JobRecord* job);

// The mirror: updates the panel from the job (the quantity clamped, ClampQuantity). The
// DVD-video texts change only for a DVD-video job.
void JobToScreen(const JobRecord& job, bool advanced, JobPanelValues* panel);

}  // namespace brisquel::jobmanager
