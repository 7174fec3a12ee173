// The programs' pictures: every resource number the programs show has an SVG of its own in
// the installed data, it renders at any device pixel ratio, and standard icons follow the
// desktop's icon theme with our pictures where the theme has none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyle>
#include <algorithm>
#include <fstream>
#include <set>

#include "platform/ui/PictureTable.h"
#include "platform/ui/Pictures.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::ui {
namespace {

namespace fs = std::filesystem;

// The bitmap, icon and cursor resources that the three programs show: the printer's dialogs
// (banner, popups, alignment prompt, automatic alignment of every cartridge class), the
// alignment examples, the ink levels of the three cartridge kinds, the job manager's wizard,
// GO button and About picture, and the designer's About picture and cursors.
std::vector<int> DesignResources() {
    std::vector<int> numbers = {245, 250, 254, 256, 262, 265, 269, 258, 259, 270, 271, 202, 204, 205,
                                206, 207, 208, 251, 172, 173, 174, 175, 176, 177, 178, 179, 183, 184,
                                185, 192, 346, 149, 154};
    for (int number = 213; number <= 241; ++number) numbers.push_back(number);
    return numbers;
}

// Some pixel is drawn: the picture is not blank.
bool Drawn(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
}

class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }
};

TEST_F(PicturesTest, EveryDesignResourceHasAnSvgThatRendersAtBothRatios) {
    for (int number : DesignResources()) {
        SCOPED_TRACE(number);
        const auto name = PictureName(number);
        ASSERT_TRUE(name.has_value()) << "not in the picture table";
        ASSERT_FALSE(PictureFile(*name).empty()) << "no file " << *name << ".svg in " << PicturesFolder();
        const QSize size = PictureSize(number);
        ASSERT_FALSE(size.isEmpty()) << *name << ".svg is no valid SVG";
        for (qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = RenderPicture(number, {}, ratio);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), size * ratio);
            EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(size));
            EXPECT_TRUE(Drawn(pixmap.toImage()));
        }
    }
}

TEST_F(PicturesTest, TheTableNamesEveryFileOnceAndEveryNumberOnce) {
    std::set<int> numbers;
    std::set<std::string> names;
    for (const PictureEntry& entry : PictureTable()) {
        SCOPED_TRACE(std::string(entry.name));
        if (entry.resource != 0) {
            EXPECT_TRUE(numbers.insert(entry.resource).second) << entry.resource;
        }
        names.insert(std::string(entry.name));
        EXPECT_TRUE(Drawn(RenderPicture(entry.name, {}, 1.0).toImage()));
    }
    // No file lies unused in the folder, and a number outside the table has no picture.
    for (const auto& file : fs::directory_iterator(PicturesFolder()))
        EXPECT_TRUE(names.count(file.path().stem().string())) << file.path();
    EXPECT_FALSE(PictureName(1).has_value());
    EXPECT_TRUE(RenderPicture(1).isNull());
    EXPECT_TRUE(RenderPicture("../pictures/go").isNull());
}

TEST_F(PicturesTest, PictureViewRendersForItsScreenAndSizesToThePicture) {
    PictureView view(254, nullptr);
    EXPECT_EQ(view.size(), PictureSize(254));
    EXPECT_EQ(view.sizeHint(), PictureSize(254));
    const QImage shown = view.grab().toImage();
    EXPECT_TRUE(Drawn(shown));
    view.SetPicture("go", QSize(64, 64));
    EXPECT_EQ(view.size(), QSize(64, 64));
    EXPECT_EQ(view.resource(), 0);
    EXPECT_EQ(view.pictureName(), "go");
}

// A theme of one icon, in a folder of the test's own.
void WriteTheme(const fs::path& folder) {
    fs::create_directories(folder / "testtheme" / "scalable" / "status");
    std::ofstream(folder / "testtheme" / "index.theme")
        << "[Icon Theme]\nName=testtheme\nDirectories=scalable/status\n\n[scalable/status]\nSize=24\n"
           "MinSize=8\nMaxSize=256\nType=Scalable\n";
    fs::copy_file(PictureFile("dialog-error"), folder / "testtheme" / "scalable" / "status" / "dialog-warning.svg");
}

TEST_F(PicturesTest, StandardIconsComeFromTheThemeElseFromOurPictures) {
    test::TempRoot root;
    WriteTheme(root.path());
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(root.path().string())});
    QIcon::setThemeName("testtheme");

    const QIcon themed = ThemeIcon("dialog-warning");
    EXPECT_EQ(themed.name(), "dialog-warning");  // the theme's
    const QIcon ours = ThemeIcon("dialog-question");
    ASSERT_FALSE(ours.isNull());
    EXPECT_TRUE(ours.name().isEmpty());
    EXPECT_EQ(ours.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
              RenderPicture("dialog-question", {24, 24}, 1.0).toImage().convertToFormat(QImage::Format_ARGB32));

    UseThemeStandardIcons();
    const QIcon box = QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion);
    EXPECT_EQ(box.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
              RenderPicture("dialog-question", {24, 24}, 1.0).toImage().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).name(), "dialog-warning");

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

}  // namespace
}  // namespace brisquel::ui
