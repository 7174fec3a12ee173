/*
 * Works out what the job panel and the queue row show for one job, and whether that job can run.
 * UpdateQueue lays out the controls from a table indexed by JobMode, then checks the job's file or
 * folder and after that its label, filling the row's cells as it goes. The outcome lands in two
 * places: the returned QueueRefresh, and the job itself, whose Invalid flag and last-run results
 * are rewritten. StatusText words the status of a row that passed its main check from those
 * results, so they must be reset or kept before it is called.
 */
#include "jobmanager/run/QueueRefresh.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "devicectl/exports/RunRefusal.h"
#include "driver/plugins/common/OperatorGroupFile.h"
#include "jobmanager/jobs/JobPanelValues.h"
#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/projects/ProjectSources.h"
#include "jobmanager/run/DriveScan.h"
#include "jobmanager/run/FileChecks.h"
#include "jobmanager/run/UnitQueue.h"

namespace brisquel::jobmanager {
namespace {

// One row of the panel layout table; an empty caption hides the control or group.
struct ModeLayout {
    // Doubles as the text of the row's mode cell, so a change here shows in the queue list as well
    // as in this table.
    const char* modeText;
    const char* fileGroup;
    const char* fileButton;
    const char* projectButton;
    // Also decides whether the label edit, its select control and the designer button are shown.
    const char* labelGroup;
    bool options;
    bool format;
    bool media;
    // Covers the drive label, the drive list and the eject button together.
    bool sourceDrive;
    bool executeOncePer;
};

// The mode is the index, with no range check here: a caller must have ruled out values outside 0
// to 9 first. The order of the rows is therefore fixed by the JobMode values. Data Burn stands
// twice because modes 1 and 2, an image or a data project, look the same in the panel.
const ModeLayout& LayoutOf(std::int32_t mode) {
    static const ModeLayout kLayouts[] = {
        {"Print Only", nullptr, nullptr, nullptr, "Printer Label", false, false, false, false, false},
        {"Data Burn", "Disc Image or Data Files to Burn", "Select File...", "New/Edit...",
         "Printer Label (Optional)", true, false, true, false, false},
        {"Data Burn", "Disc Image or Data Files to Burn", "Select File...", "New/Edit...",
         "Printer Label (Optional)", true, false, true, false, false},
        {"Audio Burn", "Audio Files to Burn", "Select File...", "New/Edit...", "Printer Label (Optional)",
         true, false, false, false, false},
        {"Mixed Burn", "Audio and Data Files to Burn", "Select File...", "New/Edit...",
         "Printer Label (Optional)", true, false, false, false, false},
        {"DVDVideo Burn", "VIDEO_TS Folder to Burn", "Select Folder...", "Edit DVD Info...",
         "Printer Label (Optional)", true, false, false, false, false},
        {"Disc to Image", "Folder to Save Images", "Select Directory...", nullptr, nullptr, false, true,
         false, false, false},
        {"Disc to Disc", "Folder to Save Images (Optional)", "Select Directory...", nullptr,
         "Printer Label (Optional)", true, true, false, true, false},
        {"Streaming", "Folder to Save Images (Optional)", "Select Directory...", nullptr, nullptr, true, true,
         false, false, false},
        {"Auto Insert", "External Application Command Line(Optional)", "Select Application...", nullptr,
         nullptr, false, false, false, false, true},
    };
    return kLayouts[mode];
}

// Enabled follows shown. A caption is passed on just for a control that is shown, so hiding one
// leaves its caption field empty, which means unchanged.
ControlState Shown(bool shown, const char* caption = nullptr) {
    ControlState state{shown, shown, std::nullopt};
    if (shown && caption) state.caption = caption;
    return state;
}

void SetGroup(QueueRefresh& out, std::initializer_list<int> ids, bool shown) {
    for (int id : ids) out.controls[id] = Shown(shown);
}

QueueCell Black(std::string text) {
    return {std::move(text), kCellBlack, kCellWhite};
}
QueueCell Red(std::string text) {
    return {std::move(text), kCellRed, kCellWhite};
}

void LayOut(QueueRefresh& out, const JobRecord& job) {
    const ModeLayout& layout = LayoutOf(job.JobMode);
    out.controls[kIdQuantityLabel] = Shown(true);
    out.controls[kIdUntilEmpty] = Shown(true);
    // A job that runs until the discs are used up has no copy count to edit: the edit and its spin
    // stay visible but disabled, and no repaint of the spin is requested.
    const bool quantityEnabled = job.UntilEmpty == 0;
    out.controls[kIdQuantityEdit] = ControlState{true, quantityEnabled, std::nullopt};
    out.controls[kIdQuantitySpin] = ControlState{true, quantityEnabled, std::nullopt};
    out.repaintSpin = quantityEnabled;

    out.controls[kIdFileGroup] = Shown(layout.fileGroup != nullptr, layout.fileGroup);
    out.controls[kIdFileEdit] = Shown(job.JobMode != kJobPrintOnly);
    out.controls[kIdFileButton] = Shown(layout.fileButton != nullptr, layout.fileButton);
    out.controls[kIdProjectButton] = Shown(layout.projectButton != nullptr, layout.projectButton);
    out.controls[kIdLabelGroup] = Shown(layout.labelGroup != nullptr, layout.labelGroup);
    SetGroup(out, {kIdLabelEdit, kIdSelectLabel, kIdDesignerButton}, layout.labelGroup != nullptr);
    out.controls[kIdOptions] = Shown(layout.options);
    SetGroup(out, {kIdFormatLabel, kIdFormatList}, layout.format);
    // The label gets no enabled state, unlike the list beside it, so that setting is left
    // unchanged.
    out.controls[kIdMediaLabel] = ControlState{layout.media, std::nullopt, std::nullopt};
    out.controls[kIdMediaList] = Shown(layout.media);
    SetGroup(out, {kIdSourceDriveLabel, kIdSourceDriveList, kIdEjectButton}, layout.sourceDrive);
    SetGroup(out, {kIdExecuteOncePer, kIdExecutePerDisc, kIdExecutePerTrack}, layout.executeOncePer);
}

// Names the same controls as LayOut, which a new control must keep to: one added there but not
// here would get no hidden state when no row is selected.
void HideAll(QueueRefresh& out) {
    for (int id :
         {kIdQuantityLabel,  kIdUntilEmpty,       kIdQuantityEdit,    kIdQuantitySpin, kIdFileGroup,
          kIdFileEdit,       kIdProjectButton,    kIdOptions,         kIdFormatLabel,  kIdFormatList,
          kIdMediaLabel,     kIdMediaList,        kIdLabelGroup,      kIdLabelEdit,    kIdSelectLabel,
          kIdDesignerButton, kIdSourceDriveLabel, kIdSourceDriveList, kIdEjectButton,  kIdExecuteOncePer,
          kIdExecutePerDisc, kIdExecutePerTrack}) {
        out.controls[id] = ControlState{false, false, std::nullopt};
    }
    // Kept out of the loop because it also gets a caption: the button returns to its default text
    // while hidden, so "Select Folder..." from an earlier row does not stay on it.
    out.controls[kIdFileButton] = ControlState{false, false, std::string("Select File...")};
}

// What an empty LabelFile means: it passes under kOptional and fails under kRequired. A label that
// is given must be valid under both. With kNone the label is not looked at, so a leftover file
// name cannot make the row invalid.
enum class LabelRule { kNone, kOptional, kRequired };

// Starts as passed, so a mode that sets no check of its own goes straight to the normal status.
struct MainCheck {
    bool hasCheck = false;
    bool passed = true;
    std::string error;
};

}  // namespace

// The order of the tests is the rule: a ticked row is Ready whatever its last run left behind,
// then come cancel, refusal and stop, and the plain failure count is reached when none of those
// applies. A refused run may have zero failed discs, so testing the count earlier would call it
// Finished.
std::string StatusText(const JobRecord& job, bool rowEnabled) {
    if (rowEnabled) return "Ready";
    if (job.FailedDiscs == -1) return "Canceled";
    // A run that stopped before its first disc (its printer refused to it) failed none.
    if (job.RunRefusal != 0) {
        std::string text = "Stopped: " + std::string(rondelinectrl::RunRefusalText(job.RunRefusal));
        // Which source, and what became of it.
        if (job.RunRefusal == rondelinectrl::BurnerCode::ReadFilesFailed && !job.SourceRefusal.empty())
            text.append(" ").append(job.SourceRefusal);
        // The advice can be empty; testing it first avoids a trailing space in the cell.
        if (const std::string advice =
                rondelinectrl::RunRefusalAdvice(job.RunRefusal, driver::PublishedOperatorGroup());
            !advice.empty())
            text.append(" ").append(advice);
        return text;
    }
    // A run a Stop ended says what became of its discs, the ones it put away unmade too, and
    // of how many copies asked for (the rest were never started).
    if (job.StoppedMade >= 0) {
        // The total is left out for a job that runs until empty, as there is no number asked for.
        // With Quantity 10, 3 made, 1 failed and 2 put away unmade, a data burn reads "Stopped: 3
        // of 10 made, 1 failed, 2 left unburned (in the output basket)".
        const std::string of = job.UntilEmpty ? "" : " of " + std::to_string(job.Quantity);
        std::string text = "Stopped: " + std::to_string(job.StoppedMade) + of + " made, " +
                           std::to_string(std::max(job.FailedDiscs, 0)) + " failed, " +
                           std::to_string(job.StoppedUnmade) + " left " +
                           (job.JobMode == kJobPrintOnly ? "unprinted" : "unburned");
        // The place is named just when there are discs to look for.
        if (job.StoppedUnmade > 0)
            text += job.StoppedUnmadeToEject ? " (on the eject ramp)" : " (in the output basket)";
        return text;
    }
    if (job.FailedDiscs == 0) return "Finished";
    // Audio, mixed and DVD-Video jobs use a full stop where the others use a comma: "Finished. 2
    // discs failed" against "Finished, 2 discs failed".
    const bool fullStop =
        job.JobMode == kJobAudioBurn || job.JobMode == kJobMixedBurn || job.JobMode == kJobDvdVideoBurn;
    return (fullStop ? "Finished. " : "Finished, ") +
           std::to_string(static_cast<std::uint32_t>(job.FailedDiscs)) + " discs failed";
}

// Message text for a run refused at its start, with the reason on its own line and the advice
// below it.
std::string RefusedRunMessage(std::uint32_t refusal) {
    return "The job did not start: no disc was burned or printed.\r\n\r\n" +
           std::string(rondelinectrl::RunRefusalText(refusal)) + "\r\n" +
           rondelinectrl::RunRefusalAdvice(refusal, driver::PublishedOperatorGroup());
}

// Here read, when given, is the project reading the source check uses in place of opening the file
// again; null makes it go by the file's path. The job is changed even though the call looks like a
// display update.
QueueRefresh UpdateQueue(int row, JobRecord* job, bool rowEnabled, bool advanced, DriveScan* scan,
                         const ProjectAtGo* read) {
    QueueRefresh out;
    // With no row or no job there is nothing to check: the controls are hidden, no radio is
    // selected (-1) and the cells stay empty.
    if (row < 0 || !job) {
        HideAll(out);
        out.jobTypeRadio = -1;
        return out;
    }
    out.jobTypeRadio = ConvertToJobType(job->JobMode, advanced);
    auto& cells = out.cells;
    // Must come before LayOut, whose table lookup would read out of bounds for such a mode. The
    // row then gets an empty mode and its quantity, and neither the controls nor Invalid are
    // touched.
    if (job->JobMode < kJobPrintOnly || job->JobMode > kJobAutoInsert) {
        cells[kColumnMode] = Black("");
        cells[kColumnQuantity] = Black(std::to_string(ClampQuantity(job->Quantity)));
        return out;
    }

    LayOut(out, *job);
    // The drive list is filled for Disc to Disc alone, and left empty when no scan is given or
    // ScanIfNone reports false.
    if (job->JobMode == kJobDiscToDisc && scan && scan->ScanIfNone()) {
        out.sourceDrives = scan->Drives();
        out.sourceDriveSelection = job->SourceDrive;
    }

    // Cleared before the checks, which from here on can just set it; a row whose file has come
    // back thus becomes valid again.
    job->Invalid = 0;
    MainCheck check;
    LabelRule label = LabelRule::kOptional;
    switch (job->JobMode) {
        case kJobPrintOnly:
            cells[kColumnDrive] = Black("");
            label = LabelRule::kRequired;
            break;
        case kJobDataBurn:
        case kJobDataProjectBurn:
        case kJobAudioBurn:
        case kJobMixedBurn: {
            const std::string& file = job->JobMode == kJobAudioBurn   ? job->AudioProject
                                      : job->JobMode == kJobMixedBurn ? job->MixedProject
                                                                      : job->BurnFile;
            const bool valid = job->JobMode == kJobAudioBurn ? IsValidFile(file, ".vka")
                               : job->JobMode == kJobMixedBurn
                                   ? IsValidFile(file, ".vkm")
                                   : IsValidFile(file, ".vkd") || IsValidFile(file, ".iso");
            check = {true, !file.empty() && valid, "Invalid Job Filename"};
            // The colour is settled before the sources are looked at: a valid project with a
            // missing source keeps its name in black, beside a red status naming that source.
            cells[kColumnDrive] = check.passed ? Black(GetFileName(file)) : Red(GetFileName(file));
            // A project that names a file no longer there would burn a failed disc per copy.
            if (check.passed) {
                if (const auto missing = read ? FirstMissingSource(*read) : FirstMissingSource(file))
                    check = {true, false, "Missing File: " + GetFileName(*missing)};
            }
            break;
        }
        case kJobDvdVideoBurn: {
            check = {true, !job->VideoTsFolder.empty() && IsReadableFolder(job->VideoTsFolder),
                     "Invalid Folder"};
            // The check leaves the folder with a trailing separator; the row shows the
            // folder's own name, not the empty text after it.
            std::string_view folder = job->VideoTsFolder;
            while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
            // "/discs/TRIP/" has been cut to "/discs/TRIP" by now, while a lone "/" is kept, since
            // the loop stops at one character.
            std::string name = GetFileName(folder);
            cells[kColumnDrive] = check.passed ? Black(name) : Red(name);
            break;
        }
        case kJobDiscToImage:
            // Tests just that a folder is entered, not that it exists or can be written to.
            check = {true, !job->ImageFolder.empty(), "Invalid Directory"};
            cells[kColumnDrive] = check.passed ? Black(job->ImageFolder) : Red(job->ImageFolder);
            cells[kColumnPrinter] = Black("");
            label = LabelRule::kNone;
            break;
        case kJobDiscToDisc:
            cells[kColumnPrinter] = Black("");
            // The folder is optional in this mode, so it is shown without a check and an empty one
            // passes.
            cells[kColumnDrive] = Black(job->ImageFolder);
            break;
        case kJobStreaming:
            cells[kColumnDrive] = Black("");
            cells[kColumnPrinter] = Black("");
            label = LabelRule::kNone;
            break;
        case kJobAutoInsert:
            cells[kColumnDrive] = Black(job->ExternalCommand);
            cells[kColumnPrinter] = Black("");
            label = LabelRule::kNone;
            break;
    }

    if (check.passed) {
        // Ticking a row wipes the outcome of its last run. An unticked row keeps it, because
        // StatusText needs it to say how that run ended.
        if (rowEnabled) {
            job->FailedDiscs = 0;
            job->RunRefusal = 0;
            job->StoppedMade = -1;
        }
        cells[kColumnStatus] = Black(StatusText(*job, rowEnabled));
    } else {
        job->Invalid = 1;
        cells[kColumnStatus] = Red(check.error);
    }

    // Runs after the main check and may overwrite its status: with both a bad folder and a bad
    // label, the row reads "Invalid Label Filename".
    if (label != LabelRule::kNone) {
        if (job->LabelFile.empty()) {
            if (label == LabelRule::kRequired) {
                job->Invalid = 1;
                // The cell has no name to show, so the red status carries the message.
                cells[kColumnPrinter] = Red("");
                cells[kColumnStatus] = Red("Invalid Label Filename");
            } else {
                cells[kColumnPrinter] = Black("");
            }
        } else if (IsValidLabelFile(job->LabelFile)) {
            cells[kColumnPrinter] = Black(GetFileName(job->LabelFile));
        } else {
            job->Invalid = 1;
            cells[kColumnPrinter] = Red(GetFileName(job->LabelFile));
            cells[kColumnStatus] = Red("Invalid Label Filename");
        }
    }

    cells[kColumnMode] = Black(LayoutOf(job->JobMode).modeText);
    cells[kColumnQuantity] = Black(std::to_string(ClampQuantity(job->Quantity)));
    return out;
}

}  // namespace brisquel::jobmanager
