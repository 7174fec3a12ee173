#pragma once

#include <QDialog>
#include <QString>

#include "common/VersionInfo.h"
#include "jobmanager/shared/CGdiPlusBitmapResource.h"

class QLabel;

namespace brisquel::appshared {

class CHyperButtonEx;
class CIconButton;

// What an About box shows. The job manager's and the label designer's boxes differ only in
// these values (JobManager() and Designer() fill them); the designer adds its tool tips to
// the box's buttons from outside.
struct AboutBoxConfig {
    QString caption;
    QString productLinkText;    // the vendor name followed by the product name
    QString productLinkTarget;  // opened by the product link
    int pictureResource = 0;    // the picture link's image: its number in the picture table
    QString pictureLinkTarget;  // empty: the picture link is hidden
    VersionInfo version;        // version line and copyright
    // Control ids, used as the children's object names.
    int productLinkId = 1163;
    int pictureLinkId = 1164;
    int versionId = 1151;
    int copyrightId = 1098;
    int statusId = 1054;

    // "About Trundlebay": product link opens "http://<WebSite>", the picture link
    // `SecondLink`.
    static AboutBoxConfig JobManager(const QString& vendorName, const QString& webSite,
                                     const QString& secondLink, VersionInfo version, int pictureResource);
    // "About Glimmerpad": product link opens `VendorSite`, the logo `LogoUrl`.
    static AboutBoxConfig Designer(const QString& vendorName, const QString& vendorSite,
                                   const QString& logoUrl, VersionInfo version, int pictureResource);
};

// The About box: a flat product link, a picture link (image centred, factor 2.0; hidden when
// it has no target), "version %u.%u.%u.%u", the copyright, a status line and OK. The links
// open their targets with ShellOpen and say so when that fails; OK is the default button.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(AboutBoxConfig config, QWidget* parent = nullptr);

    void SetStatus(const QString& status);

    CHyperButtonEx* ProductLink() const { return productLink_; }
    CIconButton* PictureLink() const { return pictureLink_; }
    static QString VersionLine(const VersionInfo& version);

    void OnLink1();
    void OnLink2();

private:
    // Opens a link's target; when it cannot be opened, a message says so.
    void OpenLink(const QString& target);

    AboutBoxConfig config_;
    CGdiPlusBitmapResource picture_;
    CHyperButtonEx* productLink_;
    CIconButton* pictureLink_;
    QLabel* status_;
};

}  // namespace brisquel::appshared
