/*
 * Tests the two panels that edit a label's paper: one chooses a picture, pattern or colour, the
 * other shifts and scales it. Input goes in through canned dialogs, button presses, typed text and
 * slider actions, and the results are read from the document's PAPERINFO and its undo history.
 * Both panels work on the fixture's one view and document, so what the first panel sets decides
 * what the second one enables. A shared callback stands in for the group that shows the adjustment
 * panel.
 */
#include <filesystem>
#include <fstream>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "PanelFixture.h"
#include "designer/controls/CColourPicker.h"
#include "designer/controls/CColourPopupWnd.h"
#include "designer/controls/CImageButton.h"
#include "designer/controls/PickerMessages.h"
#include "designer/editor/panels/CSubForm2_1.h"
#include "designer/editor/panels/CSubForm2_2.h"
#include "designer/editor/view/FillDialogs.h"

namespace brisquel::designer::test {
namespace {

// Answers the pattern dialog without opening it. An empty answer acts as a cancel; otherwise the
// answer replaces the caller's choice.
struct CannedPattern : FillDialogs {
    bool EditPattern(PatternChoice& choice) override {
        // Copied before the choice is overwritten, so a test can see what the panel offered the
        // dialog as its starting values.
        asked = choice;
        if (!answer) return false;
        choice = *answer;
        return true;
    }
    bool EditGradient(GradientChoice&) override { return false; }
    std::optional<PatternChoice> answer;
    PatternChoice asked;
};

// A repeat timer that moves only when a test calls Fire, so held buttons need no real waiting.
// Each Start adds its interval to the list, which lets a test see both the first delay and the
// final rate.
class TickedTimer : public RepeatTimer {
public:
    void Start(int intervalMs) override {
        running = true;
        intervals.push_back(intervalMs);
    }
    void Stop() override { running = false; }
    void Fire() {
        // After Stop a Fire does nothing, as with a real timer, so ticks count only while the
        // button is held.
        if (running) Tick();
    }
    bool running = false;
    std::vector<int> intervals;
};

class BackgroundPanelTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        settingsPanel_ = std::make_unique<CSubForm2_1>();
        adjustPanel_ = std::make_unique<CSubForm2_2>();
        settingsPanel_->SetView(view_.get());
        settingsPanel_->SetPrompter(&prompter_);
        settingsPanel_->SetAdjustPanel(adjustPanel_.get());
        auto pattern = std::make_unique<CannedPattern>();
        // The panel takes ownership of the dialogs below; this plain pointer stays usable until
        // TearDown destroys the panel.
        pattern_ = pattern.get();
        settingsPanel_->SetFillDialogs(std::move(pattern));
        adjustPanel_->SetView(view_.get());
        settingsPanel_->showLowerPanel = adjustPanel_->showLowerPanel = [this](int index) {
            // As the lower panel group does: one of the two panels shows.
            shown_ = index;
            if (index == 1)
                adjustPanel_->show();
            else
                adjustPanel_->hide();
        };
    }
    void TearDown() override {
        // The panels were given the view's raw pointer, so they go before the base class destroys
        // the view.
        settingsPanel_.reset();
        adjustPanel_.reset();
        PanelFixture::TearDown();
    }
    bool AdjustEnabled() {
        // The enabled state is refreshed by this call, so reading the button without it could give
        // the state from before the last change.
        settingsPanel_->UpdateAdjustButton();
        return FindControl(settingsPanel_.get(), 1005)->isEnabled();
    }
    void ChoosePicture(const std::string& path) {
        // The path has to be queued first, because the handler on the next line asks the prompter
        // for it at once.
        prompter_.QueuePath(path);
        settingsPanel_->OnBackgroundImage();
    }
    void Press(CImageButton* button) { QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5)); }
    void Release(CImageButton* button) { QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5)); }

    std::unique_ptr<CSubForm2_1> settingsPanel_;
    std::unique_ptr<CSubForm2_2> adjustPanel_;
    CannedPattern* pattern_ = nullptr;
    int shown_ = 0;
};

TEST_F(BackgroundPanelTest, ControlsCarryTheirTips) {
    // Each control id is looked up in the panel it is listed with, and a mismatch prints the id.
    const std::pair<QWidget*, std::vector<std::pair<int, const char*>>> panels[] = {
        {settingsPanel_.get(),
         {{1003, "Select Background Image"},
          {1007, "Select Background Hatch Pattern"},
          {1005, "Adjust Background Position/Scale"},
          {1000, "Background Color,Pattern or Image"}}},
        {adjustPanel_.get(),
         {{1027, "Move Background Image/Pattern Up"},
          {1022, "Move background Image/Pattern Down"},
          {1042, "Background Image/Pattern X Position"},
          {1017, "Backlground Image Scale Value"},
          {1107, "Close Adjustment Window"}}},
    };
    for (const auto& [panel, tips] : panels)
        for (const auto& [id, tip] : tips)
            EXPECT_EQ(FindControl(panel, id)->toolTip().toStdString(), tip) << id;
}

TEST_F(BackgroundPanelTest, NewPictureStartsUnshiftedFittedOnWhite) {
    EXPECT_FALSE(AdjustEnabled());
    // Every field here differs from what a new picture should bring, so one that is not reset
    // shows up below.
    PAPERINFO start = doc_.Paper();
    start.offsetX = 40;
    start.offsetY = -7;
    start.scale = 2.5;
    start.hatchStyle = 3;
    start.colour = 0x0000FF;
    start.wrapMode = 0;
    start.fit = 2;
    doc_.SetPaper(start);
    const int steps = UndoSize();

    ChoosePicture("/pictures/sky.jpg");
    const auto request = prompter_.Log().back().file;
    EXPECT_EQ(request.defaultExtension, ".jpg");
    EXPECT_EQ(request.startupView, 3);
    const PAPERINFO& paper = doc_.Paper();
    EXPECT_EQ(paper.picturePath, "/pictures/sky.jpg");
    EXPECT_EQ(paper.offsetX, 0);
    EXPECT_EQ(paper.offsetY, 0);
    EXPECT_EQ(paper.scale, 1.0);
    EXPECT_EQ(paper.wrapMode, 4);
    EXPECT_EQ(paper.fit, 1);
    EXPECT_EQ(paper.hatchStyle, -1);
    EXPECT_EQ(paper.colour, 0xFFFFFFu);
    // Picture, shift, scale, fit and colour all change together, yet the user gets one undo step.
    EXPECT_EQ(UndoSize(), steps + 1);
    EXPECT_TRUE(AdjustEnabled());

    ChoosePicture("");  // cancelled
    // An empty path and no path at all both count as cancelling: the paper and the history stay as
    // they were.
    prompter_.QueuePath(std::nullopt);
    settingsPanel_->OnBackgroundImage();
    EXPECT_EQ(doc_.Paper().picturePath, "/pictures/sky.jpg");
    EXPECT_EQ(UndoSize(), steps + 1);
}

// The picture dialog opens where backgrounds are: the installed ones, or the user's pictures
// when none are installed; no file name is typed in for the user.
TEST_F(BackgroundPanelTest, PictureDialogOpensInAFolderWithPictures) {
    const auto installed = root_.path() / "share/brisquel/Backgrounds";
    const auto pictures = root_.path() / "home/Pictures";
    const auto folderAsked = [this] {
        // The picture is chosen only to make the dialog open, and the request is then read from
        // the log. Its own folder, /pictures, does not become the next starting folder, as the
        // later calls show.
        ChoosePicture("/pictures/sky.jpg");
        const ui::FileRequest request = prompter_.Log().back().file;
        EXPECT_TRUE(request.fileName.empty());
        return std::filesystem::path(request.folder);
    };
    EXPECT_EQ(folderAsked(), root_.path() / "home");  // no backgrounds, no pictures folder
    std::filesystem::create_directories(installed);
    std::filesystem::create_directories(pictures);
    EXPECT_EQ(folderAsked(), pictures);  // the installed folder is empty
    // One file is enough for the installed folder to win over the user's pictures.
    std::ofstream(installed / "stars.jpg") << "jpeg";
    EXPECT_EQ(folderAsked(), installed);
}

TEST_F(BackgroundPanelTest, PatternRemovesThePictureAndEnablesAdjust) {
    EXPECT_FALSE(AdjustEnabled());
    // A cancelled pattern dialog leaves the paper with nothing to adjust, so the button stays
    // disabled.
    pattern_->answer = std::nullopt;
    settingsPanel_->OnBackgroundPattern();
    EXPECT_FALSE(AdjustEnabled());

    ChoosePicture("/pictures/sky.jpg");
    // The dialog's colours are 0xAARRGGBB. 0xFF112233 has red 0x11, green 0x22 and blue 0x33;
    // without its alpha and in the paper's byte order it becomes 0x332211.
    pattern_->answer = PatternChoice{0xFF112233, 0xFF445566, 7, 1};
    settingsPanel_->OnBackgroundPattern();
    EXPECT_EQ(pattern_->asked.colour, 0xFFFFFFFFu);  // the paper's white
    const PAPERINFO& paper = doc_.Paper();
    EXPECT_TRUE(paper.picturePath.empty());
    EXPECT_EQ(paper.hatchStyle, 7);
    EXPECT_EQ(paper.colour, 0x332211u);  // kept as 0x00BBGGRR
    EXPECT_EQ(paper.colour2, 0x665544u);
    EXPECT_TRUE(AdjustEnabled());
}

TEST_F(BackgroundPanelTest, HeldNudgeRepeatsAfterHalfASecondAndStopsAtTheLimits) {
    ChoosePicture("/pictures/sky.jpg");
    settingsPanel_->OnAdjustBackground();
    ASSERT_EQ(shown_, 1);
    auto timer = std::make_unique<TickedTimer>();
    TickedTimer* ticks = timer.get();
    CImageButton* up = adjustPanel_->NudgeButton(CSubForm2_2::Up);
    // The timer must be in place before the press, since the press starts it. The button owns it
    // from here, and ticks only looks at it.
    up->SetRepeatTimer(std::move(timer));
    EXPECT_EQ(up->width(), 40);
    Press(up);
    // The press itself moves the value by one, before the timer has ticked.
    EXPECT_EQ(doc_.GetPictureOffsetY(), 1);
    EXPECT_EQ(Control<QLineEdit>(adjustPanel_.get(), 1031)->text(), "1");
    ASSERT_FALSE(ticks->intervals.empty());
    EXPECT_EQ(ticks->intervals.front(), 500);
    // Steps of one would end at 201 after 200 ticks. Reaching 1000 therefore shows that the nudge
    // speeds up while held, and the surplus ticks show that it stops at the limit.
    for (int i = 0; i < 200; ++i) ticks->Fire();
    EXPECT_EQ(doc_.GetPictureOffsetY(), 1000);
    EXPECT_EQ(ticks->intervals.back(), 10);
    Release(up);

    auto downTimer = std::make_unique<TickedTimer>();
    TickedTimer* downTicks = downTimer.get();
    CImageButton* down = adjustPanel_->NudgeButton(CSubForm2_2::Down);
    down->SetRepeatTimer(std::move(downTimer));
    Press(down);
    EXPECT_EQ(doc_.GetPictureOffsetY(), 999);  // from where the other button left the value
    // From 999 down to -1000 is 1999 units in 400 ticks, so this direction speeds up as well.
    for (int i = 0; i < 400; ++i) downTicks->Fire();
    EXPECT_EQ(doc_.GetPictureOffsetY(), -1000);
    Release(down);

    Press(adjustPanel_->NudgeButton(CSubForm2_2::Left));
    Release(adjustPanel_->NudgeButton(CSubForm2_2::Left));
    // Left raises the X offset and Right lowers it, so one press of each ends at 0 again.
    EXPECT_EQ(doc_.GetPictureOffsetX(), 1);
    Press(adjustPanel_->NudgeButton(CSubForm2_2::Right));
    Release(adjustPanel_->NudgeButton(CSubForm2_2::Right));
    EXPECT_EQ(doc_.GetPictureOffsetX(), 0);
}

TEST_F(BackgroundPanelTest, PatternModeDisablesScaleButOffsetsWork) {
    pattern_->answer = PatternChoice{0xFF000000, 0xFFFFFFFF, 4, 1};
    settingsPanel_->OnBackgroundPattern();
    settingsPanel_->OnAdjustBackground();
    EXPECT_EQ(adjustPanel_->pictureMode, 0);
    // These are the scale controls, among them the edit field 1018 and the slider 1017. A pattern
    // can be shifted but not scaled.
    for (int id : {1018, 1239, 1017}) EXPECT_FALSE(FindControl(adjustPanel_.get(), id)->isEnabled()) << id;
    // Setting the text is enough to change the document; no Enter or loss of focus is needed.
    Control<QLineEdit>(adjustPanel_.get(), 1042)->setText("-25");
    EXPECT_EQ(doc_.GetPictureOffsetX(), -25);
    adjustPanel_->OnFinish();
    EXPECT_EQ(shown_, 0);

    ChoosePicture("/pictures/sky.jpg");
    // The mode is taken anew each time the adjustment opens, so a picture chosen after a pattern
    // gets its scale controls back.
    settingsPanel_->OnAdjustBackground();
    EXPECT_EQ(adjustPanel_->pictureMode, 1);
    for (int id : {1018, 1239, 1017}) EXPECT_TRUE(FindControl(adjustPanel_.get(), id)->isEnabled()) << id;
}

TEST_F(BackgroundPanelTest, AdjustmentEndedWithFinishIsOneUndoStep) {
    ChoosePicture("/pictures/sky.jpg");
    // A full copy, so the undo below is checked on the whole paper and not just on the fields that
    // were adjusted.
    const PAPERINFO before = doc_.Paper();
    const int steps = UndoSize();
    settingsPanel_->OnAdjustBackground();
    EXPECT_EQ(UndoSize(), steps);  // pending, not yet recorded
    EXPECT_EQ(Control<QLineEdit>(adjustPanel_.get(), 1018)->text(), "1.000");
    Press(adjustPanel_->NudgeButton(CSubForm2_2::Left));
    Release(adjustPanel_->NudgeButton(CSubForm2_2::Left));
    Control<QLineEdit>(adjustPanel_.get(), 1031)->setText("12");
    Control<QLineEdit>(adjustPanel_.get(), 1018)->setText("2.5");
    // The slider counts thousandths: a scale of 2.5 is position 2500, and 2600 reads back as
    // "2.600".
    EXPECT_EQ(Control<QSlider>(adjustPanel_.get(), 1017)->value(), 2500);
    auto* slider = Control<QSlider>(adjustPanel_.get(), 1017);
    // A page step is 100 positions, a scale change of 0.1.
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Control<QLineEdit>(adjustPanel_.get(), 1018)->text(), "2.600");
    slider->setValue(4950);
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);  // would pass 5000: stays
    EXPECT_EQ(slider->value(), 4950);
    // A single step is 10 positions, so from 4950 it still fits below 5000 where the page step to
    // 5050 did not.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(slider->value(), 4960);
    EXPECT_EQ(doc_.GetPictureScale(), 4.96);
    EXPECT_EQ(doc_.GetPictureOffsetX(), 1);
    EXPECT_EQ(doc_.GetPictureOffsetY(), 12);

    Control<QPushButton>(adjustPanel_.get(), 1107)->click();
    EXPECT_EQ(shown_, 0);
    // The nudge, the two typed values and the slider moves since the panel opened are recorded
    // together when it closes.
    EXPECT_EQ(UndoSize(), steps + 1);
    view_->OnUndo();
    EXPECT_EQ(doc_.Paper(), before);

    // Shown again, the fields come from the area as it is now.
    adjustPanel_->hide();
    settingsPanel_->OnAdjustBackground();
    EXPECT_EQ(Control<QLineEdit>(adjustPanel_.get(), 1042)->text(), "0");
    EXPECT_EQ(Control<QLineEdit>(adjustPanel_.get(), 1018)->text(), "1.000");
}

TEST_F(BackgroundPanelTest, OpeningThePickerChangesNothingAndAConfirmedColourIsOneStep) {
    // A shift and a scale other than the defaults, so the test can tell whether opening the picker
    // or confirming a colour resets them.
    PAPERINFO start = doc_.Paper();
    start.offsetX = 30;
    start.scale = 2.0;
    doc_.SetPaper(start);
    const int steps = UndoSize();
    settingsPanel_->show();
    CColourPicker* picker = settingsPanel_->Picker();
    EXPECT_EQ(picker->effectPages, 4);
    EXPECT_EQ(picker->hideEffects, 1);
    picker->DropDown();
    EXPECT_EQ(doc_.Paper(), start);
    ASSERT_NE(picker->Popup(), nullptr);
    // Ending the selection with false is a cancel: neither the paper nor the history may change.
    picker->Popup()->EndSelection(false);
    EXPECT_EQ(doc_.Paper(), start);
    EXPECT_EQ(UndoSize(), steps);

    picker->DropDown();
    picker->Popup()->EndSelection(false);
    // The colour is set on the picker and also carried by the notification, so the two agree
    // whichever one the panel reads.
    picker->SetColour(RgbRef(255, 0, 0));
    emit picker->notify(UWM_COLOUR_SELENDOK, RgbRef(255, 0, 0), 1000);
    EXPECT_EQ(doc_.GetBackgroundColor(), RgbRef(255, 0, 0));
    // Confirming a colour also resets the adjustment: the shift goes from 30 to 0 and the scale
    // from 2.0 to 1.0. One undo has to bring all of it back.
    EXPECT_EQ(doc_.GetPictureOffsetX(), 0);
    EXPECT_EQ(doc_.GetPictureScale(), 1.0);
    EXPECT_EQ(UndoSize(), steps + 1);
    view_->OnUndo();
    EXPECT_EQ(doc_.Paper(), start);

    // The panel's own picker has the id 1000; a notification with another id is ignored even
    // though its code and colour are valid.
    emit picker->notify(UWM_COLOUR_SELENDOK, RgbRef(0, 0, 255), 1234);  // another control's
    EXPECT_EQ(doc_.Paper(), start);
}

}  // namespace
}  // namespace brisquel::designer::test
