/*
 * Checks what one queue row shows: UpdateQueue takes a job record and returns the panel's control
 * states, the row's cells and, for disc-to-disc jobs, the source drives. It also writes to the
 * record, setting or clearing Invalid and resetting the failed count of a ticked row, so the tests
 * look at both the result and the job. The fixture puts real files on disk because validity
 * depends on what exists there at the time of the call. The last test runs a drive scan against a
 * fake device library, where the order of the refreshes matters because a successful scan is not
 * repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/RunRefusal.h"
#include "driver/plugins/common/OperatorGroupFile.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/run/DriveScan.h"
#include "jobmanager/run/QueueRefresh.h"
#include "jobmanager/run/UnitQueue.h"
#include "tests/jobmanager/run/RunFakes.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder of job files and helpers that turn unset parts of a refresh into
// readable marker text.
class QueueRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files are empty, since these rows are expected to be valid without any content.
        // data.zip exists as well, so a row refused for it is refused for its name and not because
        // the file is missing.
        for (const char* name : {"BACKUP.VKD", "song.vka", "mix.vkm", "Label.QLB", "data.zip"})
            std::ofstream(root / name) << "";
        fs::create_directory(root / "VIDEO_TS");
    }
    std::string Path(const char* name) { return (root / name).string(); }
    // Fills in a path for every kind of job, each one different, so that a cell taken from the
    // wrong field shows up as the wrong text. The image folder and the external command are not
    // created here, and rows naming them are still expected to be valid.
    JobRecord Job(std::int32_t mode) {
        JobRecord job = NewJobRecord();
        job.JobMode = mode;
        job.Quantity = 7;
        job.LabelFile = Path("Label.QLB");
        job.BurnFile = Path("BACKUP.VKD");
        job.AudioProject = Path("song.vka");
        job.MixedProject = Path("mix.vkm");
        job.VideoTsFolder = Path("VIDEO_TS");
        job.ImageFolder = "/srv/images/";
        job.ExternalCommand = "/usr/bin/tool --disc";
        return job;
    }
    // Keeps a cell that was never written apart from one written as empty text; Streaming, for
    // example, writes an empty drive cell.
    static std::string Cell(const QueueRefresh& r, int column) {
        return r.cells[column] ? r.cells[column]->text : "<unset>";
    }
    // The fallback marks a cell that was not written, so a missing cell is not mistaken for a
    // black one.
    static std::uint32_t Colour(const QueueRefresh& r, int column) {
        return r.cells[column] ? r.cells[column]->textColour : 0xDEAD;
    }
    // Folds a control's state into one string. Hidden is tested before the caption, so a hidden
    // control that still carries a caption reads as "<hidden>"; a shown control without a caption
    // of its own reads as "<shown>".
    static std::string Caption(const QueueRefresh& r, int id) {
        auto found = r.controls.find(id);
        if (found == r.controls.end()) return "<unset>";
        if (!found->second.shown) return "<hidden>";
        return found->second.caption.value_or("<shown>");
    }

    brisquel::test::TempRoot root;
};

TEST_F(QueueRefreshTest, EachModeLaysOutThePanelAndWritesItsCells) {
    struct Case {
        std::int32_t mode;
        const char* modeText;
        const char* fileGroup;
        const char* fileButton;
        const char* projectButton;
        const char* labelGroup;
        // Whether the controls belonging to each of these groups are visible for the mode.
        bool options, format, media, source, execute;
        const char* drive;
        const char* printer;
    };
    const Case cases[] = {
        {0, "Print Only", "<hidden>", "<hidden>", "<hidden>", "Printer Label", false, false, false, false,
         false, "", "Label.QLB"},
        {1, "Data Burn", "Disc Image or Data Files to Burn", "Select File...", "New/Edit...",
         "Printer Label (Optional)", true, false, true, false, false, "BACKUP.VKD", "Label.QLB"},
        {2, "Data Burn", "Disc Image or Data Files to Burn", "Select File...", "New/Edit...",
         "Printer Label (Optional)", true, false, true, false, false, "BACKUP.VKD", "Label.QLB"},
        {3, "Audio Burn", "Audio Files to Burn", "Select File...", "New/Edit...", "Printer Label (Optional)",
         true, false, false, false, false, "song.vka", "Label.QLB"},
        {4, "Mixed Burn", "Audio and Data Files to Burn", "Select File...", "New/Edit...",
         "Printer Label (Optional)", true, false, false, false, false, "mix.vkm", "Label.QLB"},
        {5, "DVDVideo Burn", "VIDEO_TS Folder to Burn", "Select Folder...", "Edit DVD Info...",
         "Printer Label (Optional)", true, false, false, false, false, "VIDEO_TS", "Label.QLB"},
        {6, "Disc to Image", "Folder to Save Images", "Select Directory...", "<hidden>", "<hidden>", false,
         true, false, false, false, "/srv/images/", ""},
        {7, "Disc to Disc", "Folder to Save Images (Optional)", "Select Directory...", "<hidden>",
         "Printer Label (Optional)", true, true, false, true, false, "/srv/images/", "Label.QLB"},
        {8, "Streaming", "Folder to Save Images (Optional)", "Select Directory...", "<hidden>", "<hidden>",
         true, true, false, false, false, "", ""},
        {9, "Auto Insert", "External Application Command Line(Optional)", "Select Application...", "<hidden>",
         "<hidden>", false, false, false, false, true, "/usr/bin/tool --disc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        JobRecord job = Job(c.mode);
        // Starts from a count other than zero so that the reset done for a ticked row can be seen
        // below.
        job.FailedDiscs = 4;
        QueueRefresh r = UpdateQueue(0, &job, true, true, nullptr);
        EXPECT_EQ(Cell(r, kColumnMode), c.modeText);
        EXPECT_EQ(Caption(r, kIdFileGroup), c.fileGroup);
        EXPECT_EQ(Caption(r, kIdFileEdit), c.mode == 0 ? "<hidden>" : "<shown>");
        EXPECT_EQ(Caption(r, kIdFileButton), c.fileButton);
        EXPECT_EQ(Caption(r, kIdProjectButton), c.projectButton);
        EXPECT_EQ(Caption(r, kIdLabelGroup), c.labelGroup);
        // operator[] adds a default state for an id that UpdateQueue left out, so these reads can
        // enlarge the map; a check on which controls were written has to come before them.
        EXPECT_EQ(r.controls[kIdSelectLabel].shown, std::string(c.labelGroup) != "<hidden>");
        EXPECT_EQ(r.controls[kIdOptions].shown, c.options);
        EXPECT_EQ(r.controls[kIdFormatList].shown, c.format);
        EXPECT_EQ(r.controls[kIdMediaList].shown, c.media);
        // Compares the whole state: besides being shown or hidden, the label must have its enabled
        // flag and caption left unset.
        EXPECT_EQ(r.controls[kIdMediaLabel], (ControlState{c.media, std::nullopt, std::nullopt}));
        EXPECT_EQ(r.controls[kIdSourceDriveList].shown, c.source);
        EXPECT_EQ(r.controls[kIdEjectButton].enabled, c.source);
        EXPECT_EQ(r.controls[kIdExecutePerTrack].shown, c.execute);
        EXPECT_EQ(r.controls[kIdQuantityEdit], (ControlState{true, true, std::nullopt}));
        EXPECT_EQ(Cell(r, kColumnDrive), c.drive);
        EXPECT_EQ(Cell(r, kColumnPrinter), c.printer);
        EXPECT_EQ(Cell(r, kColumnQuantity), "7");
        EXPECT_EQ(Cell(r, kColumnStatus), "Ready");
        EXPECT_EQ(Colour(r, kColumnStatus), kCellBlack);
        EXPECT_EQ(job.Invalid, 0);
        EXPECT_EQ(job.FailedDiscs, 0) << "a ticked row starts again";
        // Mode 2 gives 2 - 1 = 1, the same radio as mode 1, and later modes shift down by one. The
        // result is the advanced order, where Disc to Image, mode 6, is radio 5.
        EXPECT_EQ(r.jobTypeRadio, c.mode <= 1 ? c.mode : c.mode - 1) << "data burns share a radio";
    }
}

TEST_F(QueueRefreshTest, StatusOfAClearedRowFollowsItsCount) {
    // The rows also fix which fact wins. A failed count of -1 reads "Canceled" even with 3 discs
    // made, and a refusal replaces the count of failed discs. Without either, a made count of 0 or
    // more gives the "Stopped" text, and otherwise the failed count decides between the "Finished"
    // texts.
    struct Case {
        std::int32_t mode;
        std::int32_t failed;
        // Compared exactly, because the wording depends on the mode: audio and DVD rows put a full
        // stop after "Finished", data and auto insert rows a comma, and a print job leaves discs
        // unprinted where a burn leaves them unburned.
        const char* status;
        // Zero stands for a run that was not refused.
        std::uint32_t refusal = 0;
        // A run a Stop ended: the discs made and left unmade (-1: not stopped), and where
        // those went.
        std::int32_t made = -1;
        std::int32_t unmade = 0;
        // Chooses between the eject ramp and the output basket in the text. With no disc left
        // unmade, neither place is named.
        bool unmadeToEject = false;
        // Drops the "of 7" from the text, where 7 is the quantity set by Job().
        bool untilEmpty = false;
    } cases[] = {
        {kJobAudioBurn, 2, "Finished. 2 discs failed"},
        {kJobDataBurn, 1, "Stopped: 2 of 7 made, 1 failed, 1 left unburned (in the output basket)", 0, 2, 1},
        {kJobDataBurn, 0, "Stopped: 0 of 7 made, 0 failed, 1 left unburned (on the eject ramp)", 0, 0, 1,
         true},
        {kJobPrintOnly, 0, "Stopped: 3 of 7 made, 0 failed, 0 left unprinted", 0, 3},
        // A run until the baskets are empty asked for no number of copies.
        {kJobDataBurn, 0, "Stopped: 4 made, 0 failed, 0 left unburned", 0, 4, 0, false, true},
        {kJobPrintOnly, -1, "Canceled", 0, 3},
        // A run stopped at a refusal every blank would meet says why.
        {kJobAudioBurn, 1, "Stopped: Disc capacity is smaller than the size of data to burn.",
         rondelinectrl::BurnerCode::CapacityTooSmall},
        {kJobMixedBurn, 1, "Stopped: Incorrect media type.  Expected CD-R/RW.",
         rondelinectrl::BurnerCode::ExpectedCd},
        // A run its printer was refused to stops before its first disc: none failed. The row
        // says what the user can do.
        {kJobDataBurn, 0,
         "Stopped: The printer is held by another run. Press GO again when the other run has ended.",
         rondelinectrl::PrinterRefusal::HeldByAnother},
        {kJobPrintOnly, 0,
         "Stopped: This user may not hold the printer (not an operator). Ask an administrator to add you to "
         "group lpadmin, then press GO again.",
         rondelinectrl::PrinterRefusal::NotOperator},
        {kJobPrintOnly, 0,
         "Stopped: The printer daemon did not answer. Check that the printer daemon qovaslm runs, then press "
         "GO again.",
         rondelinectrl::PrinterRefusal::NoAnswer},
        {kJobDataBurn, 2, "Finished, 2 discs failed"},
        {kJobDvdVideoBurn, 1, "Finished. 1 discs failed"},
        {kJobAutoInsert, 3, "Finished, 3 discs failed"},
        {kJobDataBurn, -1, "Canceled"},
        {kJobDataBurn, 0, "Finished"},
    };
    for (const Case& c : cases) {
        JobRecord job = Job(c.mode);
        job.FailedDiscs = c.failed;
        job.RunRefusal = c.refusal;
        job.StoppedMade = c.made;
        job.StoppedUnmade = c.unmade;
        job.StoppedUnmadeToEject = c.unmadeToEject;
        job.UntilEmpty = c.untilEmpty ? 1 : 0;
        // The third argument is false here: the row is not ticked, so its last outcome is shown
        // instead of "Ready".
        QueueRefresh r = UpdateQueue(3, &job, false, true, nullptr);
        EXPECT_EQ(Cell(r, kColumnStatus), c.status);
        // An unticked row keeps its count, unlike a ticked one, because the status text is built
        // from it again at the next refresh.
        EXPECT_EQ(job.FailedDiscs, c.failed);
    }
}

// The refusal carries no group: the advice names the one the printer daemon published, the
// daemon's default when it published none.
TEST_F(QueueRefreshTest, ANotOperatorRefusalNamesTheGroupThePrinterDaemonUses) {
    // This path comes from the driver and not from the fixture's folder, so its parent directory
    // may have to be created first.
    const auto path = brisquel::driver::OperatorGroupFilePath();
    std::filesystem::create_directories(path.parent_path());
    const std::string refused = "Stopped: This user may not hold the printer (not an operator). ";
    // A missing file and an empty one mean different things: without a file the advice names
    // lpadmin, while an empty published name gives advice that mentions no group.
    const struct {
        const char* published;  // nullptr: no file
        std::string advice;
    } cases[] = {
        {nullptr, "Ask an administrator to add you to group lpadmin, then press GO again."},
        {"printops", "Ask an administrator to add you to group printops, then press GO again."},
        {"", "Ask an administrator to make you a trusted user of the printer daemon, then press GO again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published ? c.published : "(none)");
        // Clears what the previous case wrote, so that the case without a file really has none.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(path);
        if (c.published) {
            ASSERT_TRUE(brisquel::driver::WriteOperatorGroupFile(path, c.published, nullptr));
        }
        JobRecord job = Job(kJobDataBurn);
        job.FailedDiscs = 0;
        job.RunRefusal = rondelinectrl::PrinterRefusal::NotOperator;
        EXPECT_EQ(Cell(UpdateQueue(3, &job, false, true, nullptr), kColumnStatus), refused + c.advice);
        // The message box must give the same advice as the Status cell, but on a line of its own,
        // hence the line break in front of it.
        const std::string box = RefusedRunMessage(rondelinectrl::PrinterRefusal::NotOperator);
        EXPECT_TRUE(box.ends_with("\r\n" + c.advice)) << box;
    }
}

TEST_F(QueueRefreshTest, ErrorsAreRedAndMarkTheJobInvalid) {
    // Only the cell at fault turns red, and it keeps showing the name that was refused. An empty
    // printer cell is red for Print Only, which needs a label, but black for Disc to Image, which
    // uses none.
    struct Case {
        const char* name;
        JobRecord job;
        const char* drive;
        std::uint32_t driveColour;
        const char* printer;
        std::uint32_t printerColour;
        const char* status;
    };
    // Builds an otherwise valid job with a single field spoiled, so the expected error can have
    // just one cause.
    auto with = [this](std::int32_t mode, auto&& change) {
        JobRecord job = Job(mode);
        change(job);
        return job;
    };
    const Case cases[] = {
        {"zip", with(kJobDataBurn, [&](JobRecord& j) { j.BurnFile = Path("data.zip"); }), "data.zip",
         kCellRed, "Label.QLB", kCellBlack, "Invalid Job Filename"},
        {"audio, label missing", with(kJobAudioBurn, [&](JobRecord& j) { j.LabelFile = Path("gone.qlb"); }),
         "song.vka", kCellBlack, "gone.qlb", kCellRed, "Invalid Label Filename"},
        {"print only, no label", with(kJobPrintOnly, [](JobRecord& j) { j.LabelFile.clear(); }), "",
         kCellBlack, "", kCellRed, "Invalid Label Filename"},
        {"dvd, missing folder", with(kJobDvdVideoBurn, [&](JobRecord& j) { j.VideoTsFolder = Path("NONE"); }),
         "NONE", kCellRed, "Label.QLB", kCellBlack, "Invalid Folder"},
        {"image, empty folder", with(kJobDiscToImage, [](JobRecord& j) { j.ImageFolder.clear(); }), "",
         kCellRed, "", kCellBlack, "Invalid Directory"},
        {"mixed, empty path", with(kJobMixedBurn, [](JobRecord& j) { j.MixedProject.clear(); }), "", kCellRed,
         "Label.QLB", kCellBlack, "Invalid Job Filename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy because UpdateQueue writes Invalid into the record and the cases are
        // const.
        JobRecord job = c.job;
        QueueRefresh r = UpdateQueue(0, &job, true, false, nullptr);
        EXPECT_EQ(job.Invalid, 1);
        EXPECT_EQ(Cell(r, kColumnDrive), c.drive);
        EXPECT_EQ(Colour(r, kColumnDrive), c.driveColour);
        EXPECT_EQ(Cell(r, kColumnPrinter), c.printer);
        EXPECT_EQ(Colour(r, kColumnPrinter), c.printerColour);
        EXPECT_EQ(Cell(r, kColumnStatus), c.status);
        // The Status cell is red for every one of these errors, whichever cell is at fault.
        EXPECT_EQ(Colour(r, kColumnStatus), kCellRed);
    }
}

// A project naming a file that has gone since it was saved: the row is invalid before GO
// and its Status says which file.
TEST_F(QueueRefreshTest, ProjectNamingADeletedFileMarksTheRowInvalid) {
    // Both files have to exist for the first pass below, which expects the saved projects to be
    // valid.
    std::ofstream(root / "kept.txt") << "kept";
    std::ofstream(root / "deleted.txt") << "deleted";
    DataTree tree;
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "kept.txt", Path("kept.txt")));
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "deleted.txt", Path("deleted.txt")));
    ASSERT_TRUE(CDataProjectFile::SaveFile(root / "files.vkd", tree));
    CAudioProjectFile album;
    // A text file serves as the track: the row check is about the file being there, and the row
    // counts as valid without any audio in it.
    ASSERT_TRUE(album.AddTrack("deleted.txt", "0:00:01", "", "", "1KB", Path("deleted.txt")));
    ASSERT_TRUE(album.SaveFile(root / "songs.vka"));
    JobRecord data = Job(kJobDataProjectBurn);
    data.BurnFile = Path("files.vkd");
    JobRecord audio = Job(kJobAudioBurn);
    audio.AudioProject = Path("songs.vka");

    // Shows that both rows are valid beforehand, so the errors after the removal can only come
    // from the missing file.
    for (JobRecord* job : {&data, &audio}) {
        EXPECT_EQ(job->Invalid, 0);
        UpdateQueue(0, job, true, false, nullptr);
        EXPECT_EQ(job->Invalid, 0);
    }
    std::filesystem::remove(root / "deleted.txt");
    // The same records are refreshed again with unchanged paths, so the result has to come from a
    // fresh look at the disk and not from the earlier pass.
    for (JobRecord* job : {&data, &audio}) {
        const QueueRefresh r = UpdateQueue(0, job, true, false, nullptr);
        EXPECT_EQ(job->Invalid, 1);
        // The status gives the bare file name, not the full path stored in the project.
        EXPECT_EQ(Cell(r, kColumnStatus), "Missing File: deleted.txt");
        EXPECT_EQ(Colour(r, kColumnStatus), kCellRed);
    }
}

TEST_F(QueueRefreshTest, ValidDataProjectInCapitalsKeepsItsPath) {
    JobRecord job = Job(kJobDataBurn);
    // Starts out invalid, so the check below proves that a valid row has the mark cleared and not
    // merely left alone.
    job.Invalid = 1;
    QueueRefresh r = UpdateQueue(0, &job, true, true, nullptr);
    EXPECT_EQ(job.Invalid, 0);
    // The capital extension is accepted, and the stored path is not rewritten in lower case.
    EXPECT_EQ(job.BurnFile, Path("BACKUP.VKD"));
    EXPECT_EQ(Cell(r, kColumnDrive), "BACKUP.VKD");
}

TEST_F(QueueRefreshTest, UntilEmptyDisablesTheQuantity) {
    JobRecord job = Job(kJobPrintOnly);
    job.UntilEmpty = 1;
    QueueRefresh r = UpdateQueue(0, &job, true, true, nullptr);
    // The quantity stays visible but cannot be edited, since a run until the baskets are empty has
    // no number of copies. The edit box and its spin control must agree.
    EXPECT_EQ(r.controls[kIdQuantityEdit], (ControlState{true, false, std::nullopt}));
    EXPECT_EQ(r.controls[kIdQuantitySpin], (ControlState{true, false, std::nullopt}));
    EXPECT_FALSE(r.repaintSpin);
}

TEST_F(QueueRefreshTest, NoRowEmptiesThePanelAndOddModesWriteOnlyModeAndQuantity) {
    JobRecord job = Job(kJobDataBurn);
    // A negative row index and a null record each count as no row, even when the other argument is
    // usable.
    for (QueueRefresh r :
         {UpdateQueue(-1, &job, true, true, nullptr), UpdateQueue(0, nullptr, true, true, nullptr)}) {
        EXPECT_EQ(r.jobTypeRadio, -1);
        for (const auto& [id, state] : r.controls) {
            EXPECT_FALSE(state.shown) << id;
            // Comparing with false also fails on an unset flag, so every control has to be
            // disabled explicitly and not just hidden.
            EXPECT_EQ(state.enabled, false) << id;
        }
        // The panel is emptied, yet the file button goes back to its plain caption instead of
        // keeping that of the last job type.
        EXPECT_EQ(r.controls[kIdFileButton].caption, "Select File...");
        for (const auto& cell : r.cells) EXPECT_FALSE(cell);
    }
    // Mode 12 lies outside the modes 0 to 9 that have a layout.
    JobRecord odd = Job(12);
    odd.Invalid = 1;
    QueueRefresh r = UpdateQueue(0, &odd, true, true, nullptr);
    // Has to come before any operator[] read, which would itself add an entry to the map.
    EXPECT_TRUE(r.controls.empty());
    // The row is neither checked nor cleared, so the mark it came with stays, even though the row
    // is ticked.
    EXPECT_EQ(odd.Invalid, 1);
    // The Mode cell is written as empty text, while the Status cell is not written at all.
    EXPECT_EQ(Cell(r, kColumnMode), "");
    EXPECT_EQ(Cell(r, kColumnQuantity), "7");
    EXPECT_EQ(Cell(r, kColumnStatus), "<unset>");
}

TEST_F(QueueRefreshTest, DiscToDiscScansUntilADriveIsFound) {
    FakeControl fake;
    ASSERT_TRUE(fake);
    CRondelineDLL dll(FAKE_DEVICE_LIB);
    ASSERT_TRUE(dll.IsLoaded());
    FakeUi ui;
    // Built from dll and ui, so it is declared after them and is destroyed before them.
    DriveScan scan(dll, ui);
    JobRecord job = Job(kJobDiscToDisc);
    job.SourceDrive = 1;

    // With no drive found, each refresh scans again and shows the wait message again: two
    // refreshes make two calls and two messages, and neither returns a list.
    fake->SetResult("dllGetFirstDrive", 0);
    EXPECT_FALSE(UpdateQueue(0, &job, true, true, &scan).sourceDrives);
    EXPECT_FALSE(UpdateQueue(0, &job, true, true, &scan).sourceDrives);
    EXPECT_EQ(ui.waitMessagesShown, 2);
    EXPECT_EQ(fake->CallsOf("dllGetFirstDrive").size(), 2u);

    // This count must match the two names the handler below can hand out, because it indexes its
    // array without a bound.
    fake->SetResult("dllGetFirstDrive", 2);
    int next = 0;
    fake->SetHandler("dllGetNextDrive", [&next](const fakedevicelib::FakeCall& call) {
        auto* buffer = static_cast<char*>(std::get<void*>(call.args[0]));
        const char* names[] = {"\\\\.\\/dev/sr0", "stdio:/tmp/drive.iso"};
        std::strncpy(buffer, names[next++], static_cast<std::size_t>(IntArg(call, 1)));
        return std::uint64_t{1};
    });
    QueueRefresh found = UpdateQueue(0, &job, true, true, &scan);
    ASSERT_TRUE(found.sourceDrives);
    EXPECT_EQ(*found.sourceDrives, (std::vector<std::string>{"/dev/sr0", "stdio:/tmp/drive.iso"}));
    // The selection follows the job's SourceDrive, set to 1 above.
    EXPECT_EQ(found.sourceDriveSelection, 1);
    EXPECT_FALSE(ui.waitMessageOpen);
    // Once drives have been found, a further refresh neither scans nor returns a list, so the
    // message count stays at 3: two empty scans and the successful one.
    EXPECT_FALSE(UpdateQueue(0, &job, true, true, &scan).sourceDrives);
    EXPECT_EQ(ui.waitMessagesShown, 3);
    // The Drive cell of a disc-to-disc row shows the image folder, not the source drive that was
    // selected.
    EXPECT_EQ(Cell(found, kColumnDrive), "/srv/images/");
}

}  // namespace
}  // namespace brisquel::jobmanager::test
