#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

class QComboBox;
class QLabel;

namespace brisquel::designer {

class CSampleButton;

// The picture page: a picture file chosen from the backgrounds or the clip art, and how it is
// placed (tiled, flipped, centred, fitted or stretched).
class CFillPictureDlg : public QWidget {
    Q_OBJECT
public:
    explicit CFillPictureDlg(QWidget* parent = nullptr);

    int* fillKind = nullptr;
    int* wrap = nullptr;
    std::uint8_t* fit = nullptr;
    QString* picture = nullptr;

    bool Init();
    // Takes a chosen file: an image becomes the fill's picture; anything else is refused with
    // "Not valid image file!" and leaves the fill's picture as it was.
    void LoadPicture(const QString& path);
    // The placement combo's selection, -1 for none.
    int PlacementIndexShown() const;

    // The open-file dialog starting in a folder; an empty result is a cancel.
    std::function<QString(QWidget* parent, const QString& folder, const QString& defaultSuffix)> chooseFile;
    std::function<void(const QString&)> showMessage;

    // The image filter of the open-file dialogs.
    static QString ImageFilter();

    QString picturePath;  // the page's own path, emptied when a file is refused

private:
    void Select(const QString& folderName, const QString& defaultSuffix);
    void PlacementChanged(int index);

    QComboBox* placement_;
    QLabel* path_;
    QLabel* placeholder_;
    CSampleButton* preview_;
};

}  // namespace brisquel::designer
