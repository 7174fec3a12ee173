/*
 * Finds pictures by name or resource number in the installed data folder and renders them as
 * pixmaps, icons, cursors and a label widget. The overloads that take a number turn it into a name
 * through NameOf and go on to the overload for names. Every file lookup ends in PictureFile, whose
 * empty path stands for "no picture" and becomes a null pixmap, an empty size, a null icon or the
 * arrow cursor further up. ThemeIconStyle brings the same pictures into Qt's own dialogs by way of
 * ThemeIcon.
 */
#include "platform/ui/Pictures.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QSvgRenderer>

#include "common/Paths.h"
#include "platform/ui/PictureTable.h"

namespace brisquel::ui {
namespace {

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Zero and numbers missing from the table give an empty name, which PictureFile refuses, so
// callers need no check of their own.
std::string_view NameOf(int resource) {
    return PictureName(resource).value_or(std::string_view());
}

// The freedesktop name of a standard icon; empty for those left to the style.
std::string_view FreedesktopName(QStyle::StandardPixmap icon) {
    switch (icon) {
        case QStyle::SP_MessageBoxWarning:
            return "dialog-warning";
        case QStyle::SP_MessageBoxQuestion:
            return "dialog-question";
        case QStyle::SP_MessageBoxInformation:
            return "dialog-information";
        case QStyle::SP_MessageBoxCritical:
            return "dialog-error";
        case QStyle::SP_DialogOpenButton:
            return "document-open";
        case QStyle::SP_DialogSaveButton:
            return "document-save";
        case QStyle::SP_DialogHelpButton:
            return "help-contents";
        case QStyle::SP_BrowserStop:
        case QStyle::SP_MediaStop:
            return "process-stop";
        default:
            return {};
    }
}

// Replaces nothing but the standard icons; the rest of the drawing stays with the style behind the
// proxy.
class ThemeIconStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        const std::string_view name = FreedesktopName(icon);
        if (!name.empty()) {
            QIcon themed = ThemeIcon(name);
            // Null when neither the theme nor the pictures folder has the icon; the base style's
            // icon is used then.
            if (!themed.isNull()) return themed;
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

}  // namespace

std::filesystem::path PicturesFolder() {
    return paths::InstalledDataFolder() / "pictures";
}

std::filesystem::path PictureFile(std::string_view name) {
    // A name with a slash could lead out of the pictures folder, so it counts as not found.
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    auto file = PicturesFolder() / (std::string(name) + ".svg");
    std::error_code ec;
    // The error_code overload does not throw: an unreadable folder looks the same as a missing
    // file.
    return std::filesystem::is_regular_file(file, ec) ? file : std::filesystem::path();
}

QSize PictureSize(std::string_view name) {
    const auto file = PictureFile(name);
    if (file.empty()) return {};
    // The SVG is parsed anew on each call, so a caller that needs the size often should keep it,
    // as PictureView does in size_.
    QSvgRenderer renderer(ToQString(file));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QSize PictureSize(int resource) {
    return PictureSize(NameOf(resource));
}

QPixmap RenderPicture(std::string_view name, QSize size, qreal devicePixelRatio) {
    const auto file = PictureFile(name);
    if (file.empty()) return {};
    QSvgRenderer renderer(ToQString(file));
    if (!renderer.isValid()) return {};
    if (size.isEmpty()) size = renderer.defaultSize();
    if (size.isEmpty() || devicePixelRatio <= 0) return {};
    // The pixmap is made in device pixels: a 100x40 picture at ratio 1.5 gets 150x60.
    QPixmap pixmap((QSizeF(size) * devicePixelRatio).toSize());
    // A new pixmap's contents are undefined, so it must be cleared before the SVG is drawn over
    // it.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed again and returned. The
        // ratio is set after drawing, so the SVG is scaled to the full device-pixel area.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap RenderPicture(int resource, QSize size, qreal devicePixelRatio) {
    return RenderPicture(NameOf(resource), size, devicePixelRatio);
}

QIcon PictureIcon(std::string_view name) {
    const auto file = PictureFile(name);
    return file.empty() ? QIcon() : QIcon(ToQString(file));
}

QIcon ThemeIcon(std::string_view freedesktopName) {
    const QString name = QString::fromUtf8(freedesktopName.data(), static_cast<qsizetype>(freedesktopName.size()));
    return QIcon::fromTheme(name, PictureIcon(freedesktopName));
}

void UseThemeStandardIcons() {
    // The application owns the style it is given and deletes the one it had.
    QApplication::setStyle(new ThemeIconStyle);
}

QCursor PictureCursor(std::string_view name, QPoint hotSpot, qreal devicePixelRatio) {
    // The empty size asks for the picture's own size, which keeps hotSpot valid in the picture's
    // own pixels.
    const QPixmap pixmap = RenderPicture(name, {}, devicePixelRatio);
    if (pixmap.isNull()) return QCursor(Qt::ArrowCursor);
    // QCursor takes the hot spot in device-independent pixels of a pixmap with a ratio.
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

QCursor PictureCursor(int resource, QPoint hotSpot, qreal devicePixelRatio) {
    return PictureCursor(NameOf(resource), hotSpot, devicePixelRatio);
}

PictureView::PictureView(QWidget* parent) : QLabel(parent) {}

PictureView::PictureView(int resource, QWidget* parent) : QLabel(parent) {
    SetPicture(resource);
}

void PictureView::SetPicture(int resource, QSize size) {
    SetPicture(NameOf(resource), size);
    // Must follow the call above, because the overload for names resets resource_ to 0.
    resource_ = resource;
}

void PictureView::SetPicture(std::string_view name, QSize size) {
    resource_ = 0;
    name_ = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    size_ = size.isEmpty() ? PictureSize(name) : size;
    // paintEvent compares only the ratio and the size, so without this a new picture of the same
    // size would still show the old pixels.
    cache_ = QPixmap();
    // A missing picture leaves size_ invalid (-1x-1), so the widget is shrunk to 0x0 instead.
    setFixedSize(size_.isEmpty() ? QSize(0, 0) : size_);
    updateGeometry();
    update();
}

QSize PictureView::sizeHint() const {
    return size_;
}

void PictureView::paintEvent(QPaintEvent*) {
    if (name_.isEmpty() || size_.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    // Rendering waits until painting because the ratio depends on the screen. When a 32x32 view
    // moves from ratio 1 to ratio 2, the check fails and the picture is rendered again at 64x64
    // device pixels.
    if (cache_.isNull() || cache_.devicePixelRatio() != ratio || cache_.deviceIndependentSize() != QSizeF(size_))
        cache_ = RenderPicture(name_.toStdString(), size_, ratio);
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), cache_);
}

}  // namespace brisquel::ui
