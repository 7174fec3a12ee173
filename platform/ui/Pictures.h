#pragma once

#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <filesystem>
#include <string_view>

// The programs' pictures, drawn from the SVG files that the one table (PictureTable.h) names,
// rendered with Qt SVG for the device pixel ratio of the screen that shows them.
namespace brisquel::ui {

// <installed data>/pictures.
std::filesystem::path PicturesFolder();
// The SVG file of a picture name; empty when the folder has no such file.
std::filesystem::path PictureFile(std::string_view name);

// The picture's own size in device-independent pixels (its SVG's width and height); empty
// when it has no file or the file is no valid SVG.
QSize PictureSize(std::string_view name);
QSize PictureSize(int resource);

// The picture at `size` (its own size when empty) for a screen of `devicePixelRatio`: a
// pixmap of size x ratio device pixels that draws at `size`. A null pixmap when the picture
// has no file or does not render.
QPixmap RenderPicture(std::string_view name, QSize size = {}, qreal devicePixelRatio = 1.0);
QPixmap RenderPicture(int resource, QSize size = {}, qreal devicePixelRatio = 1.0);

// A scalable icon of the picture (rendered afresh for each size and ratio asked).
QIcon PictureIcon(std::string_view name);
// A standard action's icon: the desktop theme's icon of that freedesktop name, else our own
// picture of the same name.
QIcon ThemeIcon(std::string_view freedesktopName);

// Makes the application's standard icons (message boxes, file dialogs, stop and help buttons)
// the desktop theme's, with our pictures where the theme has none: a proxy of the current
// style that the application takes over. Call once, after the QApplication is made.
void UseThemeStandardIcons();

// A cursor of a picture, its hot spot in the picture's own pixels, for `devicePixelRatio`.
QCursor PictureCursor(std::string_view name, QPoint hotSpot, qreal devicePixelRatio = 1.0);
QCursor PictureCursor(int resource, QPoint hotSpot, qreal devicePixelRatio = 1.0);

// A picture control: one picture at its own size (or a size given), rendered for the device
// pixel ratio of the screen it is on, again whenever that changes. A label, so that dialogs
// that keep a text on their picture controls (never shown) still can.
class PictureView : public QLabel {
    Q_OBJECT

public:
    explicit PictureView(QWidget* parent = nullptr);
    PictureView(int resource, QWidget* parent);

    void SetPicture(int resource, QSize size = {});
    void SetPicture(std::string_view name, QSize size = {});
    int resource() const { return resource_; }
    const QString& pictureName() const { return name_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int resource_ = 0;
    QString name_;
    QSize size_;
    QPixmap cache_;
};

}  // namespace brisquel::ui
