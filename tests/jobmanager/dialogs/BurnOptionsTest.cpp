// The burn options and DVD-video dialogs, offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "jobmanager/dialogs/CBurnOptions.h"
#include "jobmanager/dialogs/CDVDVideoDlg.h"
#include "jobmanager/jobs/JobRecord.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::dialogs::test {
namespace {

using jobmanager::JobRecord;

// Qt widgets need an application object, so the constructor makes sure of one before a test body
// builds a dialog. The key and the prompter go to each dialog opened here, so a test can read back
// what the dialog stored through Setting() and what it asked through the prompter's log.
class BurnOptionsTest : public ::testing::Test {
protected:
    BurnOptionsTest() { brisquel::test::EnsureQtApp(); }
    std::unique_ptr<CBurnOptions> Open(const JobRecord& job) {
        auto dialog = std::make_unique<CBurnOptions>(key, prompter, root.path() / "share");
        // The values have to be in place before show(), because opening the dialog loads the
        // controls from them and writes the failure choices to the profile.
        dialog->values = BurnOptionValues::FromJob(job);
        dialog->show();
        return dialog;
    }
    template <class T>
    static T* Child(QWidget& dialog, int id) {
        // Each control's object name is its numeric id in decimal. findChild gives null when the
        // id or the widget type does not match, and the tests dereference the result at once, so
        // both have to agree with the dialog.
        return dialog.findChild<T*>(QString::number(id));
    }
    // An empty optional compares unequal to any number, so a value that was not written fails an
    // EXPECT_EQ just as a wrong one does.
    std::optional<std::uint32_t> Setting(const char* name) const { return key.GetDword(name); }

    brisquel::test::TempRoot root;
    settings::Key key{settings::Hive::User, "Software\\Trundlebay\\Trundlebay\\Settings"};
    ui::ScriptedPrompter prompter;
};

TEST_F(BurnOptionsTest, JobValuesRoundTripAndTheModeFollowsCdromXa) {
    JobRecord job = jobmanager::NewJobRecord();
    // 5 stands for a non-zero value other than 1: it reads as mode index 1 and is written back as
    // 1, so the round trip reduces the field to 0 or 1 instead of keeping the number.
    job.CdromXa = 5;
    job.TestWrite = 1;
    job.FailedBurnPRN = "/a/reject.prn";
    job.FailedOther = 3;
    const BurnOptionValues values = BurnOptionValues::FromJob(job);
    EXPECT_EQ(values.modeIndex, 1);
    JobRecord back;
    values.ToJob(&back);
    EXPECT_EQ(back.CdromXa, 1);
    EXPECT_EQ(back.TestWrite, 1);
    EXPECT_EQ(back.FailedBurnPRN, "/a/reject.prn");
    EXPECT_EQ(back.FailedOther, 3);
    BurnOptionValues plain = values;
    // The record still holds 1 from the first ToJob, so the 0 expected below shows that index 0 is
    // written out and not just skipped.
    plain.modeIndex = 0;
    plain.ToJob(&back);
    EXPECT_EQ(back.CdromXa, 0);
}

TEST_F(BurnOptionsTest, TestWriteAndOnlyVerifyLockOutTheOtherSwitchesWithoutChangingThem) {
    JobRecord job;
    // The other switches start with mixed states, two on and one off, so the checks can tell a
    // switch that is only disabled from one that was also cleared or set.
    job.TestWrite = 1;
    job.VerifyAfterBurn = 1;
    job.FinalizeDisc = 1;
    job.CheckDiscCapacity = 0;
    job.FailedBurn = 1;
    job.FailedOther = 2;
    auto dialog = Open(job);
    // The test write box is not in this list, because it has to stay enabled for the user to leave
    // the locked state again.
    const int locked[] = {CBurnOptions::kOnlyVerify, CBurnOptions::kVerifyAfter, CBurnOptions::kFinalize,
                          CBurnOptions::kCheckCapacity};
    for (int id : locked) EXPECT_FALSE(Child<QCheckBox>(*dialog, id)->isEnabled()) << id;
    EXPECT_TRUE(Child<QCheckBox>(*dialog, CBurnOptions::kTestWrite)->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, CBurnOptions::kVerifyAfter)->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, CBurnOptions::kFinalize)->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(*dialog, CBurnOptions::kCheckCapacity)->isChecked());

    // click() does nothing on a disabled box, so test write has to go off before only verify can
    // be switched on.
    Child<QCheckBox>(*dialog, CBurnOptions::kTestWrite)->click();  // off: all free again
    for (int id : locked) EXPECT_TRUE(Child<QCheckBox>(*dialog, id)->isEnabled()) << id;
    Child<QCheckBox>(*dialog, CBurnOptions::kOnlyVerify)->click();  // on
    for (int id : {CBurnOptions::kTestWrite, CBurnOptions::kVerifyAfter, CBurnOptions::kFinalize,
                   CBurnOptions::kCheckCapacity})
        EXPECT_FALSE(Child<QCheckBox>(*dialog, id)->isEnabled()) << id;
    Child<QComboBox>(*dialog, CBurnOptions::kMode)->setCurrentIndex(1);
    // Button 1 accepts the dialog. The values checked below are the controls' states at that
    // moment, with disabled boxes included.
    Child<QPushButton>(*dialog, 1)->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->values.testWrite, 0);
    EXPECT_EQ(dialog->values.verifyOnly, 1);
    EXPECT_EQ(dialog->values.verifyAfterBurn, 1);  // kept while disabled
    EXPECT_EQ(dialog->values.finalizeDisc, 1);
    EXPECT_EQ(dialog->values.modeIndex, 1);
}

TEST_F(BurnOptionsTest, EachFailureChoiceIsWrittenToTheProfileAtOnce) {
    JobRecord job;
    job.FailedBurn = 0;
    job.FailedOther = 2;
    auto dialog = Open(job);
    EXPECT_EQ(Setting("FailedBurn"), 0u);  // opening writes the job's choices
    EXPECT_EQ(Setting("FailedOther"), 2u);
    auto* file = Child<QLineEdit>(*dialog, CBurnOptions::kFailedBurnFile);
    EXPECT_FALSE(file->isEnabled());
    // Choosing this button stores 3 and opens the file field and its browse button, which were
    // closed under the job's choice 0.
    Child<QRadioButton>(*dialog, 1108)->click();  // "Print specified PRN file"
    EXPECT_TRUE(file->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*dialog, CBurnOptions::kFailedBurnBrowse)->isEnabled());
    EXPECT_EQ(Setting("FailedBurn"), 3u);
    Child<QRadioButton>(*dialog, 1123)->click();
    EXPECT_EQ(Setting("FailedOther"), 1u);
    // Button 2 rejects the dialog, but the choice already written by the click is not rolled back.
    Child<QPushButton>(*dialog, 2)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Setting("FailedBurn"), 3u);  // new jobs take it, cancelled or not

    // A dialog opened without any choice leaves the profile's choices alone.
    CBurnOptions plain(key, prompter, root.path());
    // This dialog uses the same key as the first, so the 3 and the 1 expected are the ones the
    // clicks above left there.
    plain.show();
    EXPECT_EQ(Setting("FailedBurn"), 3u);
    EXPECT_EQ(Setting("FailedOther"), 1u);
}

TEST_F(BurnOptionsTest, RestoreDefaultsSetsTheDefaultsAndWritesOneAndTwo) {
    // The job differs from the defaults in each field set here: both PRN choices have their file
    // controls open and test write locks the other boxes. Restoring therefore has to reset the
    // enabled states as well as the values.
    JobRecord job;
    job.FailedBurn = 3;
    job.FailedOther = 3;
    job.FailedBurnPRN = "/x/a.prn";
    job.TestWrite = 1;
    auto dialog = Open(job);
    Child<QPushButton>(*dialog, CBurnOptions::kRestoreDefaults)->click();
    // The profile and the dialog's values are both checked straight after the click, with no OK in
    // between.
    EXPECT_EQ(Setting("FailedBurn"), 1u);
    EXPECT_EQ(Setting("FailedOther"), 2u);
    EXPECT_EQ(dialog->values, BurnOptionValues::Defaults());
    for (int id : {CBurnOptions::kTestWrite, CBurnOptions::kOnlyVerify, CBurnOptions::kVerifyAfter,
                   CBurnOptions::kFinalize, CBurnOptions::kCheckCapacity})
        EXPECT_TRUE(Child<QCheckBox>(*dialog, id)->isEnabled()) << id;
    EXPECT_FALSE(Child<QLineEdit>(*dialog, CBurnOptions::kFailedBurnFile)->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*dialog, CBurnOptions::kFailedOtherBrowse)->isEnabled());
    EXPECT_EQ(Child<QComboBox>(*dialog, CBurnOptions::kMode)->currentText(), "CDROM/CDDA");
    EXPECT_TRUE(Child<QRadioButton>(*dialog, 1104)->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(*dialog, 1124)->isChecked());
}

TEST_F(BurnOptionsTest, BrowseStartsInThePrinterFilesFolderOrTheDataFolder) {
    // The folder runs up to and including the last separator, slash or backslash, so
    // /labels/reject.prn gives /labels/. A name without a separator, or no name, gives the
    // fallback folder.
    const struct {
        const char* file;
        std::string folder;
    } cases[] = {
        {"/labels/reject.prn", "/labels/"},
        {"C:\\labels\\reject.prn", "C:\\labels\\"},
        {"reject.prn", "/data"},
        {"", "/data"},
    };
    for (const auto& c : cases) EXPECT_EQ(CBurnOptions::StartFolder(c.file, "/data"), c.folder) << c.file;

    JobRecord job;
    job.FailedBurn = 3;
    job.FailedOther = 3;
    job.FailedBurnPRN = "/labels/reject.prn";
    auto dialog = Open(job);
    // The answer is queued before the click, since the prompter takes its replies from the script.
    prompter.QueuePath("/labels/new.prn");
    Child<QPushButton>(*dialog, CBurnOptions::kFailedBurnBrowse)->click();
    // An empty path plays the user cancelling the file prompt.
    prompter.QueuePath(std::nullopt);
    Child<QPushButton>(*dialog, CBurnOptions::kFailedOtherBrowse)->click();
    const auto log = prompter.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].file.folder, "/labels/");
    EXPECT_EQ(log[0].file.defaultExtension, ".qlb");
    EXPECT_EQ(log[0].file.filter, CBurnOptions::kLabelFilter);
    // No file was set for the other failures, so the prompt starts in the data folder that Open()
    // passed to the dialog.
    EXPECT_EQ(log[1].file.folder, (root.path() / "share").string());
    EXPECT_EQ(Child<QLineEdit>(*dialog, CBurnOptions::kFailedBurnFile)->text(), "/labels/new.prn");
    // The picked path reaches the profile without OK, just as the failure choices do.
    EXPECT_EQ(key.GetString("FailedBurnPRN"), "/labels/new.prn");
    EXPECT_FALSE(key.GetString("FailedOtherPRN"));  // cancelled: nothing changes
    EXPECT_EQ(dialog->values.failedOtherPrn, "");
}

TEST(DvdVideoTest, TextsComeBackOnlyWithOk) {
    brisquel::test::EnsureQtApp();
    // Both passes make the same edit and differ only in the button pressed, so the button alone
    // decides whether Holiday replaces DVDVideo.
    for (const bool ok : {false, true}) {
        CDVDVideoDlg dialog;
        dialog.volumeLabel = "DVDVideo";
        dialog.publisher = "Me";
        dialog.application = "Trundlebay";
        dialog.show();
        auto* label = dialog.findChild<QLineEdit*>("1173");
        EXPECT_EQ(label->text(), "DVDVideo");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("1175")->text(), "Trundlebay");
        label->setText("Holiday");
        dialog.findChild<QPushButton*>(ok ? "1" : "2")->click();
        EXPECT_EQ(dialog.volumeLabel, ok ? "Holiday" : "DVDVideo");
        EXPECT_EQ(dialog.publisher, "Me");
    }
}

}  // namespace
}  // namespace brisquel::dialogs::test
