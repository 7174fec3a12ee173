/*
 * Edits a picture fill: the file and how it is placed. A button leads through Select to the file
 * dialog and on to LoadPicture, which stores the path only after the file has been read whole.
 * LoadPicture ends in PlacementChanged, the one place that writes the kind, wrap and fit, so a new
 * picture and a new placement take the same last step. Init must have accepted the four pointers
 * before a picture is loaded.
 */
#include "designer/controls/CFillPictureDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "designer/controls/CSampleButton.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/FillPageRules.h"
#include "designer/controls/PictureFolders.h"
#include "designer/document/PictureCache.h"

namespace brisquel::designer {

CFillPictureDlg::CFillPictureDlg(QWidget* parent) : QWidget(parent) {
    showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    // Replaceable like showMessage. An empty result means that nothing was chosen, and Select then
    // leaves everything as it is.
    chooseFile = [](QWidget* owner, const QString& folder, const QString& suffix) {
        QFileDialog dialog(owner, QString(), folder, ImageFilter());
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(suffix);
        dialog.setViewMode(QFileDialog::List);
        dialog.resize(600, 400);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
    auto* grid = new QGridLayout(this);
    auto* background = new QPushButton(QStringLiteral("Select Background..."), this);
    SetControlId(background, 1094);
    auto* clipArt = new QPushButton(QStringLiteral("Select Clip Art..."), this);
    SetControlId(clipArt, 1098);
    placement_ = new QComboBox(this);
    SetControlId(placement_, 1096);
    // The entries keep the order of the table, because their index is what PlacementFor and
    // PlacementIndex translate to and from wrap and fit.
    for (const char* name : kPlacementNames) placement_->addItem(QString::fromUtf8(name));
    path_ = new QLabel(this);
    SetControlId(path_, 1164);
    placeholder_ = new QLabel(this);
    SetControlId(placeholder_, 1079);
    placeholder_->setFrameShape(QFrame::Box);
    placeholder_->setMinimumSize(128, 96);
    preview_ = new CSampleButton(this);
    SetControlId(preview_, 1097);
    preview_->setMinimumSize(128, 96);

    grid->addWidget(background, 0, 0);
    grid->addWidget(clipArt, 1, 0);
    grid->addWidget(placement_, 2, 0);
    // Placeholder and preview occupy the same cells, so whoever shows one must hide the other, as
    // Init and LoadPicture do.
    grid->addWidget(placeholder_, 0, 1, 3, 1);
    grid->addWidget(preview_, 0, 1, 3, 1);
    grid->addWidget(path_, 3, 0, 1, 2);

    connect(background, &QPushButton::clicked, this,
            [this] { Select(QStringLiteral("Backgrounds"), QStringLiteral("jpg")); });
    connect(clipArt, &QPushButton::clicked, this,
            [this] { Select(QStringLiteral("Clip Art"), QStringLiteral("gif")); });
    // `activated` comes from the user and not from setCurrentIndex, so Init can set the box
    // without changing the fill. It also fires when the current entry is picked again, which is
    // enough to make the fill a picture.
    connect(placement_, &QComboBox::activated, this, &CFillPictureDlg::PlacementChanged);
}

QString CFillPictureDlg::ImageFilter() {
    // Entries are separated by ";;". Qt takes the patterns, separated by spaces, from the last
    // parentheses of an entry; the ones before them are just text for the user.
    return QStringLiteral(
        "All Image Types(*.jpg,*.jpeg,*.bmp,*.gif,*.tif,*.tiff,*.exif,*.png) "
        "(*.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.exif *.png);;"
        "JPEG (*.jpg;*.jpeg) (*.jpg *.jpeg);;"
        "Windows Bitmap (*.bmp) (*.bmp);;"
        "Graphics Interchange Format (*.gif) (*.gif);;"
        "Exchangeable Image File(*.Exif) (*.exif);;"
        "Tag Image File Format(*.tif,*.tiff) (*.tif *.tiff);;"
        "Portable Network Graphics (*.PNG) (*.png);;"
        "All Files (*.*) (*)");
}

bool CFillPictureDlg::Init() {
    if (!fillKind || !wrap || !fit || !picture) {
        showMessage(QStringLiteral("Invalid pointers in CFillPicture"));
        return false;
    }
    preview_->fillKind = fillKind;
    preview_->picture = picture;
    // An empty path means no picture yet. A stored path is shown without reading the file here;
    // that check belongs to LoadPicture.
    const bool has = !picture->isEmpty();
    if (has) path_->setText(*picture);
    preview_->setVisible(has);
    placeholder_->setVisible(!has);
    placement_->setCurrentIndex(PlacementIndex(*wrap, *fit));
    return true;
}

int CFillPictureDlg::PlacementIndexShown() const {
    return placement_->currentIndex();
}

void CFillPictureDlg::Select(const QString& folderName, const QString& defaultSuffix) {
    const QString chosen = chooseFile(
        this, QString::fromStdString(PictureStartFolder(folderName.toStdString()).string()), defaultSuffix);
    if (!chosen.isEmpty()) LoadPicture(chosen);
}

// On failure `*picture`, the kind and the placement keep their old values; only `picturePath` is
// cleared and the placeholder shown. `picture` is used unchecked, so it must be set before the
// call.
void CFillPictureDlg::LoadPicture(const QString& path) {
    picturePath = path;
    // A picture cut short would show with a grey rest: refused like one that cannot be read.
    if (const LabelPicture read = ReadLabelPicture(path.toStdString(), {});
        read.image.isNull() || !read.whole) {
        preview_->hide();
        placeholder_->show();
        showMessage(QStringLiteral("Not valid image file!"));
        picturePath.clear();
        return;
    }
    preview_->show();
    placeholder_->hide();
    *picture = path;
    path_->setText(path);
    // Applies the placement already in the box to the new picture. This call also turns the fill
    // into a picture and repaints the preview.
    PlacementChanged(placement_->currentIndex());
}

void CFillPictureDlg::PlacementChanged(int index) {
    // A combo box without a current entry reports -1, which has no placement. The test of
    // `fillKind` also stands for `wrap` and `fit`, so the three must be set together.
    if (!fillKind || index < 0) return;
    *fillKind = 2;
    const Placement p = PlacementFor(index);
    *wrap = p.wrap;
    *fit = static_cast<std::uint8_t>(p.fit);
    preview_->update();
}

}  // namespace brisquel::designer
