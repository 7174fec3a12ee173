/*
 * Checks the hover, underline and disabled looks of the link button, where the icon button puts
 * its image, and which targets may be opened outside the program. The widget tests share a fixture
 * that sets up the Qt application first, then send pointer events straight to the widget, so the
 * real pointer's place is not relied on. Results are read both from the widget's accessors and
 * from pixels of a grabbed picture. The last test needs no widget: it builds a small directory
 * tree and holds a table of targets against it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "tests/support/QtApp.h"
#include "jobmanager/shared/CHyperButtonEx.h"
#include "jobmanager/shared/CIconButton.h"
#include "jobmanager/shared/ShellOpen.h"
#include "tests/support/TempRoot.h"

namespace brisquel::appshared {
namespace {

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }
};

// Compares exactly, so the blended pixels at the edges of antialiased text do not count; a single
// fully covered pixel is enough.
bool HasColour(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// sendEvent delivers at once, so the widget has handled the event by the time this returns and the
// caller can check its state without running the event loop.
void Enter(QWidget& widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&widget, &enter);
}

void Leave(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

TEST_F(ButtonTest, HyperButtonHoverLookEndsWhenThePointerLeaves) {
    CHyperButtonEx link("Example Vendor Trundlebay", nullptr);
    link.SetFlat(true);
    link.SetBold(true);
    link.SetUnderlineMode(CHyperButtonEx::kUnderlineHover);
    link.resize(260, 30);
    link.show();
    EXPECT_EQ(link.toolTip(), "Click Here!");
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(link.Rounded());
    const QColor normal(0x00, 0x00, 0x8C);
    const QColor hover(0x00, 0x00, 0xFF);
    EXPECT_EQ(link.CurrentTextColor(), normal);

    Enter(link);
    EXPECT_TRUE(link.Hovering());
    EXPECT_TRUE(link.Underlined());
    EXPECT_TRUE(HasColour(link.grab().toImage(), hover));

    Leave(link);
    EXPECT_FALSE(link.Hovering());
    EXPECT_FALSE(link.Underlined());
    const QImage after = link.grab().toImage();
    // The painted picture is checked as well as the flag: a button that cleared its state but kept
    // the old look would fail here.
    EXPECT_FALSE(HasColour(after, hover));
    // Without this, a button that painted no text at all would pass the check above.
    EXPECT_TRUE(HasColour(after, normal));
}

TEST_F(ButtonTest, UnderlineModes) {
    struct Case {
        int mode;
        bool idle, hovering;
    };
    // Mode 0 never underlines, 1 does so only under the pointer, 2 in both states. Each case has a
    // new button, so no hover is left over from the case before.
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}}) {
        CHyperButtonEx link("x", nullptr);
        link.SetUnderlineMode(c.mode);
        EXPECT_EQ(link.DrawingFont().underline(), c.idle) << c.mode;
        Enter(link);
        EXPECT_EQ(link.DrawingFont().underline(), c.hovering) << c.mode;
    }
}

TEST_F(ButtonTest, DisabledPictureOrItsEmbossedFallback) {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the image is free before it is used. The
    // black square covers pixels 2 to 5 both ways.
    QPainter(&picture).fillRect(2, 2, 4, 4, Qt::black);
    QImage disabled(8, 8, QImage::Format_ARGB32);
    disabled.fill(Qt::gray);

    CHyperButtonEx button("Go", nullptr);
    button.SetPicture(picture);
    EXPECT_EQ(button.CurrentPicture(), picture);
    button.setEnabled(false);
    const QImage embossed = button.CurrentPicture();
    const QColor light = button.palette().color(QPalette::Light);
    const QColor shadow = button.palette().color(QPalette::Dark);
    // The shape in the shadow colour, its light copy one pixel down and right.
    EXPECT_EQ(embossed.pixelColor(2, 2), shadow);
    // The copy moved by one covers 3 to 6, so (6, 6) belongs to it alone, as (2, 2) belongs to the
    // shadow alone.
    EXPECT_EQ(embossed.pixelColor(6, 6), light);
    EXPECT_EQ(embossed.pixelColor(0, 0).alpha(), 0);
    // The button is still disabled: a disabled picture, once given, is used in place of the
    // embossed one.
    button.SetPicture(picture, disabled);
    EXPECT_EQ(button.CurrentPicture(), disabled);
    EXPECT_FALSE(button.grab().isNull());
}

TEST_F(ButtonTest, IconButtonImageCentre) {
    struct Case {
        int right, width;
        double factor;
        int centre;
    };
    // The centres fit right - int(width * factor / 4). The product is truncated, not the result:
    // 100 - 25.25 is 74.75 and would give 74, while 100 - 25 gives 75.
    const Case cases[] = {
        {99, 100, 1.0, 74},  {99, 100, 2.0, 49},  {99, 100, 3.0, 24},
        {100, 101, 1.0, 75}, {100, 101, 2.0, 50}, {100, 101, 3.0, 25},  // 25.25, 50.5, 75.75 truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIconButton::ImageCentreX(c.right, c.width, c.factor), c.centre)
            << c.width << " " << c.factor;

    CIconButton go;
    go.resize(100, 40);
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    go.SetImage(image);
    go.SetImageSide(false);
    EXPECT_EQ(go.ImagePosition(), 3.0);
    // Factor 3 on a width of 100 puts the centre at 99 - 75 = 24, and half the height of 40 is 20;
    // the 10 by 10 image starts 5 before each.
    EXPECT_EQ(go.ImageRect(), QRect(24 - 5, 20 - 5, 10, 10));
    go.SetImageSide(true);
    EXPECT_EQ(go.ImagePosition(), 1.0);
    EXPECT_EQ(go.grab().toImage().pixelColor(74, 20), QColor(Qt::red));
}

TEST(ShellOpen, OnlyWebAddressesAndInstalledDocuments) {
    test::TempRoot root;
    const std::filesystem::path data = root / "share";
    std::filesystem::create_directories(data / "manuals");
    { std::ofstream(data / "manuals" / "Manual.pdf") << "%PDF"; }
    // The link lies inside the data directory but leads out of it, so the path must be resolved
    // before it is judged.
    std::filesystem::create_symlink("/bin/sh", data / "link-out");
    // Its path begins with the same characters as the data directory's, so a bare comparison of
    // prefixes would let it in.
    std::filesystem::create_directories(root / "share2");
    { std::ofstream(root / "share2" / "Other.pdf") << "%PDF"; }
    struct Case {
        std::string target;
        bool allowed;
    };
    const Case cases[] = {
        {"http://www.example.com", true},
        {"https://www.example.com/support?x=1", true},
        {"HTTP://www.example.com", true},
        {"http://", false},
        {"ftp://www.example.com", false},
        {"file:///bin/sh", false},
        {"/bin/sh", false},
        {"javascript:alert(1)", false},
        {"www.example.com", false},
        {"", false},
        {(data / "manuals" / "Manual.pdf").string(), true},
        {"file://" + (data / "manuals" / "Manual.pdf").string(), true},
        {(data / "manuals" / ".." / ".." / "share" / "manuals" / "Manual.pdf").string(), true},
        {(data / "manuals" / "Missing.pdf").string(), false},
        {(data / "manuals").string(), false},
        {(data / "link-out").string(), false},
        {(root / "share2" / "Other.pdf").string(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellOpenAllowed(c.target, data), c.allowed) << c.target;
    // ShellOpen itself is given only targets it must refuse, so a passing run opens nothing.
    EXPECT_FALSE(ShellOpen("/bin/sh"));
    EXPECT_FALSE(ShellOpen("ftp://www.example.com"));
}

}  // namespace
}  // namespace brisquel::appshared
