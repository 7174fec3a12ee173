/*
 * Checks the choice of picture and the corner radius as plain functions, then the pixels that a
 * live CImageButton paints. The fixture gives the button three pictures of one solid colour each,
 * so a single pixel tells which one was drawn. Hover arrives through sent enter and leave events
 * instead of the real pointer, which is parked outside the window. A counting subclass shows
 * whether a state change caused a repaint.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/QtApp.h"
#include "designer/controls/CImageButton.h"
#include "designer/controls/ImageButtonRules.h"

namespace brisquel::designer {
namespace {

TEST(ImageButtonRules, PictureByState) {
    using P = ImageButtonPicture;
    // Pushing counts together with hover: pushed alone stays kNormal, and with hover it wins over
    // pressed. Pressed without a push gives kHot, hovered or not.
    const struct {
        bool hover, pressed, pushed;
        P picture;
    } cases[] = {
        {false, false, false, P::kNormal}, {false, true, false, P::kHot}, {false, false, true, P::kNormal},
        {true, false, false, P::kHot},     {true, false, true, P::kDown}, {true, true, true, P::kDown},
        {true, true, false, P::kHot},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickImageButtonPicture(c.hover, c.pressed, c.pushed), c.picture)
            << c.hover << c.pressed << c.pushed;
}

// Half the side is an integer division with a ceiling of 15: 7 / 2 gives 3, 20 / 2 gives 10, and
// 39 / 2 = 19 is cut to 15.
TEST(ImageButtonRules, CornerRadiusIsFifteenOrHalfANarrowSide) {
    EXPECT_EQ(ImageButtonCornerRadius(20), 10);
    EXPECT_EQ(ImageButtonCornerRadius(30), 15);
    EXPECT_EQ(ImageButtonCornerRadius(31), 15);
    EXPECT_EQ(ImageButtonCornerRadius(39), 15);
    EXPECT_EQ(ImageButtonCornerRadius(7), 3);
}

QPixmap Solid(QColor colour, int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

const QColor kNormal(255, 0, 0);
const QColor kDown(0, 0, 255);
const QColor kHot(0, 255, 0);

// Counts its paints, so a repaint that did not happen shows.
class CountingButton : public CImageButton {
public:
    using CImageButton::CImageButton;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        // Counted before the base class paints, so each delivered paint event adds exactly one.
        ++paints;
        CImageButton::paintEvent(event);
    }
};

class ImageButtonTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }

    // The ASSERT at the end leaves Make but not the calling test, which would run on after a
    // failed exposure.
    void Make(int width, int height, bool rounded) {
        button.SetBitmaps(Solid(kNormal, width, height), Solid(kDown, width, height),
                          Solid(kHot, width, height), width, height, rounded);
        button.setGeometry(0, 0, width, height);
        // Away from the pointer, so no hover comes with the window.
        QCursor::setPos(QPoint(0, 0));
        window.setGeometry(200, 200, 100, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // RGB32 has no alpha, so pixels compare directly with the opaque colours above.
    QImage Shot() { return button.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // sendEvent delivers at once, so the hover state can be read on the next line without running
    // the event loop.
    void Enter() {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&button, &enter);
    }

    QWidget window;
    // Declared after window on purpose: members are destroyed in reverse order, so the button
    // leaves its parent before the parent goes. The other way round, window would try to delete a
    // member.
    CountingButton button{&window};
};

TEST_F(ImageButtonTest, PressedShowsTheHotPictureWithoutHover) {
    Make(40, 40, false);
    EXPECT_EQ(Shot().pixelColor(20, 20), kNormal);
    button.SetPressed(true);
    EXPECT_EQ(Shot().pixelColor(20, 20), kHot);
}

TEST_F(ImageButtonTest, HoverShowsHotAndPushingShowsDown) {
    Make(40, 40, false);
    Enter();
    EXPECT_TRUE(button.Hover());
    EXPECT_EQ(Shot().pixelColor(20, 20), kHot);
    // setDown changes the pushed state without a click, and hover from Enter is still set, which
    // kDown needs.
    button.setDown(true);
    EXPECT_EQ(Shot().pixelColor(20, 20), kDown);
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.Hover());
    EXPECT_EQ(Shot().pixelColor(20, 20), kNormal);
}

TEST_F(ImageButtonTest, SettingTheSamePressedMarkDoesNotRepaint) {
    Make(40, 40, false);
    // Drains paints still pending from showing the window; otherwise they could be counted after
    // the baseline is taken.
    QCoreApplication::processEvents();
    const int before = button.paints;
    button.SetPressed(true);
    // No events are processed in between, so the repaint has to happen inside SetPressed. One that
    // was merely scheduled would leave the count unchanged here.
    EXPECT_EQ(button.paints, before + 1);
    button.SetPressed(true);
    EXPECT_EQ(button.paints, before + 1);
    button.SetPressed(false);
    EXPECT_EQ(button.paints, before + 2);
}

TEST_F(ImageButtonTest, NarrowRoundedButtonShadesItsCornersWithRadiusTen) {
    Make(20, 40, true);
    const QImage shot = Shot();
    // A black veil of alpha a leaves 255 - a of a full channel; the result 203 belongs to an alpha
    // of 52.
    const int shaded = 255 - 255 * CImageButton::kVeilAlpha / 255;  // red under the veil: 203
    // Radius 10 across, 15 down: on the second row the corner reaches past x = 5 (it would stop
    // short of x = 3 with radius 5), and no further than x = 8.
    for (const QPoint p : {QPoint(0, 0), QPoint(4, 1), QPoint(19, 39), QPoint(15, 1), QPoint(0, 39)})
        EXPECT_NEAR(shot.pixelColor(p).red(), shaded, 2) << p.x() << "," << p.y();
    // Points just past the corner, in the middle and halfway down the left side keep the picture's
    // exact colour, so the shading is confined to the corners.
    for (const QPoint p : {QPoint(8, 1), QPoint(10, 20), QPoint(0, 20), QPoint(11, 38)})
        EXPECT_EQ(shot.pixelColor(p), kNormal) << p.x() << "," << p.y();
}

TEST_F(ImageButtonTest, DisabledButtonIsVeiledWithoutCornerShading) {
    Make(40, 40, true);
    button.SetPressed(true);
    button.setEnabled(false);
    const QImage shot = Shot();
    const int veiled = 255 - 255 * CImageButton::kVeilAlpha / 255;
    // The hot picture under one even veil, the corner as dark as the middle.
    EXPECT_NEAR(shot.pixelColor(20, 20).green(), veiled, 2);
    // The button is rounded, so equal pixels here mean that the corner got no second layer of
    // shading.
    EXPECT_EQ(shot.pixelColor(0, 0), shot.pixelColor(20, 20));
    EXPECT_EQ(shot.pixelColor(20, 20).red(), 0);
}

TEST_F(ImageButtonTest, WithoutATargetItClicksLikeAPushButton) {
    Make(40, 40, false);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(clicked.size(), 1);
}

}  // namespace
}  // namespace brisquel::designer
