/*
 * Tests the dialog that sets a printer's position offsets, and the alignment prints started from
 * it. Offsets are stored as whole numbers around 27000 and shown as a distance in inches or
 * millimetres; OK stores what the fields say, while cancelling puts back what was stored at
 * opening. The alignment tests add a document, a view, a backend that numbers its jobs and a
 * spooler with scripted job states. They follow the dialog as it resets the offsets, prints one
 * picture, waits for that job and then prints the next.
 */
#include "designer/editor/print/CPrintPos.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <map>

#include <QImage>

#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/ControlId.h"
#include "designer/editor/print/CPrintPosButton.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "designer/editor/print/CZoomView.h"
#include "designer/editor/undo/UndoManager.h"
#include "platform/settings/Key.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

settings::Key Section() {
    return settings::Key(settings::Hive::User,
                         std::string(kProfileRoot) + CPrinterSettings::GetSectionName("Disc"));
}
settings::Key Settings() {
    return settings::Key(settings::Hive::User, std::string(kProfileRoot) + "Settings");
}

class PrintPosTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }
    template <class T>
    T* Control(int id) {
        for (QWidget* widget : dialog_->findChildren<QWidget*>())
            if (ControlId(widget) == id) return qobject_cast<T*>(widget);
        return nullptr;
    }
    // The unit is stored before the dialog is built, so that it is in place whenever the dialog
    // reads it. A failed ASSERT in here leaves just this helper, not the test that called it.
    void Open(std::uint32_t units) {
        Settings().SetDword("Units", units);
        dialog_ = std::make_unique<CPrintPos>("Disc", prompter_);
        dialog_->resize(500, 400);
        ASSERT_TRUE(dialog_->Prepare());
    }

    test::TempRoot root_;
    ui::ScriptedPrompter prompter_;
    std::unique_ptr<CPrintPos> dialog_;
};

// Run has to return by itself here: had it opened the window, the test would wait for a user.
TEST_F(PrintPosTest, NoPrinter) {
    CPrintPos dialog("", prompter_);
    EXPECT_EQ(dialog.Run(), QDialog::Rejected);
    EXPECT_EQ(prompter_.MessageTexts(), std::vector<std::string>{"Error, No printer selected"});
}

// 27375 is 375 above the zero of 27000, and 375 / 100000 inch gives the 0.00375 shown.
TEST_F(PrintPosTest, InchesShowTheStepAndShiftTheRuler) {
    Section().SetDword("XOffset", 27375);
    Open(1);
    EXPECT_EQ(Control<QLabel>(1102)->text(), "Disc");
    EXPECT_EQ(Control<QLabel>(1258)->text(), "inches");
    EXPECT_EQ(Control<QLineEdit>(1100)->text(), "0.00375");
    auto* ruler = Control<CPrintPosButton>(1117);
    ASSERT_TRUE(ruler->Horizontal());
    // Band G (index 4) moved a sixteenth of the ruler toward its start.
    EXPECT_NEAR(ruler->BandCentre(4), ruler->width() / 2.0 - ruler->width() / 16.0, 0.01);
    EXPECT_TRUE(Control<CNumSpinCtrl>(1261)->Reverse());
}

// 28000 is 0.01 inch above zero, shown as 0.01 * 25.4 = 0.254 mm. The ruler's offset stays in
// inches whatever the unit, and the limit of 0.27 inch becomes 6.858 mm.
TEST_F(PrintPosTest, MillimetresAndUnknownUnits) {
    Section().SetDword("YOffset", 28000);
    Open(0);
    EXPECT_EQ(Control<QLabel>(1259)->text(), "mm");
    EXPECT_EQ(Control<QLineEdit>(1101)->text(), "0.254");
    EXPECT_NEAR(Control<CPrintPosButton>(1119)->Offset(), 0.01, 1e-6);
    EXPECT_NEAR(Control<CNumSpinCtrl>(1261)->Maximum(), 6.858, 1e-9);
    Open(7);  // taken as inches
    EXPECT_EQ(Control<QLabel>(1259)->text(), "inches");
    EXPECT_EQ(Control<QLineEdit>(1101)->text(), "0.01");
}

// Stored is the distance times 100000 plus 27000, so the limits of 0.27 and -0.27 inch give 54000
// and 0. Rounding matters because a decimal such as 0.00375 has no exact binary form, and cutting
// off could store one less. OK writes both axes, an untouched y as 27000.
TEST_F(PrintPosTest, OkStoresRoundedOffsets) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"0.27", 54000}, {"-0.27", 0}, {"0.00375", 27375}, {"0", 27000}};
    for (const auto& [text, stored] : cases) {
        Open(1);
        Control<QLineEdit>(1100)->setText(text);
        dialog_->accept();
        EXPECT_EQ(Section().GetDword("XOffset"), stored) << text;
        EXPECT_EQ(Section().GetDword("YOffset"), 27000u);
    }
}

TEST_F(PrintPosTest, CancelRestoresTheOffsetsStoredAtOpening) {
    Section().SetDword("XOffset", 27750);
    Open(1);
    // Neither this value nor the typed 0.1, which would be 37000, may survive: the dialog must
    // remember 27750 from its opening instead of reading the section again on cancel.
    Section().SetDword("XOffset", 27000);  // as an alignment print leaves it
    Control<QLineEdit>(1100)->setText("0.1");
    dialog_->reject();
    EXPECT_EQ(Section().GetDword("XOffset"), 27750u);
}

// Prints into nothing and numbers its jobs 1, 2, ...; remembers the pictures it was given.
class JobBackend final : public PrintBackend {
public:
    std::optional<PrintDevice> OpenPrinter(const std::string& printer, std::string*) override {
        return PrintDevice{printer, 30, 30};
    }
    int StartDocument(const PrintDevice&, const PrintDocument& document, std::string*) override {
        titles.push_back(document.name);
        // Taken after the title is added, so the first job is 1; a number of 0 would mean a
        // refused start.
        return static_cast<int>(titles.size());
    }
    bool WritePage(const QImage&, std::string*) override { return true; }
    bool EndDocument(std::string*) override { return true; }
    void AbortDocument() override {}
    std::vector<std::string> titles;
};

// Tells each job's state from a table; a job not in it has left the queue.
class JobStates final : public brisquel::test::NullSpooler {
public:
    // The state is handed out before it is changed, so the reading that completes a job still
    // reports it as processing. With one job polled, readings 1 to 4 say processing and the fifth
    // says completed.
    spooler::JobLookup GetJob(int id, spooler::JobInfo* job, std::string*) override {
        ++reads;
        const auto it = states.find(id);
        if (it == states.end()) return spooler::JobLookup::Unknown;
        job->id = id;
        job->state = it->second;
        // A processing job completes after a few readings.
        if (it->second == spooler::JobState::Processing && reads > 3)
            it->second = spooler::JobState::Completed;
        return spooler::JobLookup::Found;
    }
    std::map<int, spooler::JobState> states;
    int reads = 0;
};

class AlignmentPrintTest : public PrintPosTest {
protected:
    void SetUp() override {
        // The override replaces the base fixture's SetUp, so the Qt application has to be started
        // through this call before a widget is made.
        PrintPosTest::SetUp();
        SetTheUndoManager(&undo_);
        templates_.resize(1);
        ASSERT_TRUE(templates_[0].Parse(
            "PRINTER\nDisc printer\n\n2\n2\n0\n0\nDISC\n1\nDisc\n1\n1\n1.5\n0.5\nENDOBJECT\nEND\n"));
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
        for (const char* name : {"printpos1.jpg", "printpos2.jpg", "printpos3.jpg"}) {
            QImage picture(60, 60, QImage::Format_RGB32);
            picture.fill(Qt::yellow);
            picture.save(QString::fromStdString((root_ / name).string()));
        }
        view_ = std::make_unique<CZoomView>(doc_);
        // Stored before Open, and different from 27000, so that the reset before printing and the
        // return on cancel can be told apart.
        Section().SetDword("XOffset", 27750);
        Open(1);
        // Keeps the wait between two looks at the job short, as the tests sit through several of
        // them.
        dialog_->pollMilliseconds = 5;
        dialog_->SetPrinting(*view_, doc_, backend_, spooler_, root_.path());
    }
    // The dialog belongs to the base fixture and would otherwise be destroyed after this class's
    // members, the view, document, backend and spooler it was given. Resetting it here ends it
    // while they still exist.
    void TearDown() override {
        dialog_.reset();
        view_.reset();
        SetTheUndoManager(nullptr);
    }

    CUndoManager undo_;
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
    std::unique_ptr<CZoomView> view_;
    JobBackend backend_;
    JobStates spooler_;
};

// Job 1 has to be read several times before it completes, which proves that the dialog waits for
// it. Job 2 isn't in the table and so counts as gone from the queue.
TEST_F(AlignmentPrintTest, TwoPicturesWithThePromptBetweenAndOffsetsReset) {
    spooler_.states[1] = spooler::JobState::Processing;
    EXPECT_TRUE(dialog_->PrintAlignment());
    ASSERT_EQ(backend_.titles.size(), 2u);
    EXPECT_NE(backend_.titles[0].find("printpos1.jpg"), std::string::npos);
    EXPECT_NE(backend_.titles[1].find("printpos2.jpg"), std::string::npos);
    EXPECT_GT(spooler_.reads, 3);
    EXPECT_EQ(
        prompter_.MessageTexts(),
        std::vector<std::string>{
            "Please place disc back into left\r\nbasket with arrow pointing out.\r\nClick OK to continue."});
    EXPECT_EQ(Section().GetDword("XOffset"), 27000u);
    EXPECT_EQ(Control<QLineEdit>(1100)->text(), "0");
    dialog_->reject();  // puts back what was stored at opening
    EXPECT_EQ(Section().GetDword("XOffset"), 27750u);
}

// A stopped job ends the run before the prompt and the second picture. The button must get its
// caption back and be enabled, so that printing can be tried again.
TEST_F(AlignmentPrintTest, StoppedJobEndsWithAnErrorAndNoSecondPicture) {
    spooler_.states[1] = spooler::JobState::Stopped;
    EXPECT_FALSE(dialog_->PrintAlignment());
    EXPECT_EQ(backend_.titles.size(), 1u);
    EXPECT_EQ(prompter_.MessageTexts(), std::vector<std::string>{"Error printing alignment image"});
    EXPECT_EQ(Control<QPushButton>(1095)->text(), "Print Alignment Image");
    EXPECT_TRUE(Control<QPushButton>(1095)->isEnabled());
}

TEST_F(AlignmentPrintTest, SheetTemplateStartsWithTheThirdPicture) {
    // Changed after the dialog was opened and given its document, so the choice of pictures has to
    // be made when printing starts. With no states scripted, the jobs count as finished at once.
    templates_[0].kind = CTemplateFile::Sheet;
    EXPECT_TRUE(dialog_->PrintAlignment());
    ASSERT_EQ(backend_.titles.size(), 2u);
    EXPECT_NE(backend_.titles[0].find("printpos3.jpg"), std::string::npos);
}

}  // namespace
}  // namespace brisquel::designer
