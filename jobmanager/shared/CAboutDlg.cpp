/*
 * Builds and runs the About box for two programs from one set of values. A factory fills an
 * AboutBoxConfig, the constructor turns it into widgets, and a click on either link goes through
 * OpenLink, which explains a failure to the user. The config is kept for the life of the dialog
 * because the link targets are read only at the click.
 */
#include "jobmanager/shared/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Paths.h"
#include "jobmanager/shared/CHyperButtonEx.h"
#include "jobmanager/shared/CIconButton.h"
#include "jobmanager/shared/ShellOpen.h"

namespace brisquel::appshared {

AboutBoxConfig AboutBoxConfig::JobManager(const QString& vendorName, const QString& webSite,
                                          const QString& secondLink, VersionInfo version,
                                          int pictureResource) {
    AboutBoxConfig config;
    config.caption = QStringLiteral("About Trundlebay");
    config.productLinkText = vendorName + QString::fromStdString(version.productName);
    config.productLinkTarget = QStringLiteral("http://%1").arg(webSite);
    config.pictureResource = pictureResource;
    config.pictureLinkTarget = secondLink;
    // Moved last: productName was read from version a few lines above and would no longer be
    // dependable after the move.
    config.version = std::move(version);
    return config;
}

// Unlike JobManager, vendorSite is used as it stands, with no scheme added.
AboutBoxConfig AboutBoxConfig::Designer(const QString& vendorName, const QString& vendorSite,
                                        const QString& logoUrl, VersionInfo version, int pictureResource) {
    AboutBoxConfig config;
    config.caption = QStringLiteral("About Glimmerpad");
    config.productLinkText = vendorName + QString::fromStdString(version.productName);
    config.productLinkTarget = vendorSite;
    config.pictureResource = pictureResource;
    config.pictureLinkTarget = logoUrl;
    config.version = std::move(version);
    // Only these three ids differ from the defaults; the picture link and the status line keep
    // 1164 and 1054.
    config.productLinkId = 1247;
    config.versionId = 1178;
    config.copyrightId = 1177;
    return config;
}

// Each part is cut to its low 16 bits, so 65538 would show as 2.
QString CAboutDlg::VersionLine(const VersionInfo& version) {
    return QStringLiteral("version %1.%2.%3.%4")
        .arg(version.major & 0xFFFFu)
        .arg(version.minor & 0xFFFFu)
        .arg(version.release & 0xFFFFu)
        .arg(version.build & 0xFFFFu);
}

// The parameter is moved into config_, which is declared before the widgets and so is ready when
// productLink_ takes its text. Everything below must read config_, not config.
CAboutDlg::CAboutDlg(AboutBoxConfig config, QWidget* parent)
    : QDialog(parent),
      config_(std::move(config)),
      productLink_(new CHyperButtonEx(config_.productLinkText, this)),
      pictureLink_(new CIconButton(this)),
      status_(new QLabel(this)) {
    setWindowTitle(config_.caption);
    productLink_->setObjectName(QString::number(config_.productLinkId));
    productLink_->SetFlat(true);
    pictureLink_->setObjectName(QString::number(config_.pictureLinkId));
    // Without a target the picture is not loaded either, and picture_ stays as constructed.
    if (config_.pictureLinkTarget.isEmpty()) {
        pictureLink_->hide();
    } else {
        picture_.LoadPicture(config_.pictureResource, devicePixelRatioF());
        pictureLink_->SetImagePosition(2.0);
        pictureLink_->SetImage(picture_.Image());
        // Leaves 8 units beyond the picture in each direction, measured in device-independent
        // size: 200 by 100 pixels at a ratio of 2 count as 100 by 50 and give a minimum of 108 by
        // 58.
        if (!picture_.IsEmpty())
            pictureLink_->setMinimumSize(picture_.Image().deviceIndependentSize().toSize() + QSize(8, 8));
    }
    auto* version = new QLabel(VersionLine(config_.version), this);
    version->setObjectName(QString::number(config_.versionId));
    auto* copyright = new QLabel(QString::fromStdString(config_.version.copyright), this);
    copyright->setObjectName(QString::number(config_.copyrightId));
    status_->setObjectName(QString::number(config_.statusId));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Return closes the box: the links open only when clicked.
    productLink_->setAutoDefault(false);
    pictureLink_->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(productLink_, &QPushButton::clicked, this, &CAboutDlg::OnLink1);
    connect(pictureLink_, &QPushButton::clicked, this, &CAboutDlg::OnLink2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(productLink_);
    layout->addWidget(version);
    layout->addWidget(copyright);
    layout->addWidget(pictureLink_, 0, Qt::AlignCenter);
    layout->addWidget(status_);
    layout->addWidget(buttons);
}

void CAboutDlg::SetStatus(const QString& status) {
    status_->setText(status);
}

void CAboutDlg::OnLink1() {
    OpenLink(config_.productLinkTarget);
}

void CAboutDlg::OnLink2() {
    OpenLink(config_.pictureLinkTarget);
}

void CAboutDlg::OpenLink(const QString& target) {
    const std::string address = target.toStdString();
    if (ShellOpen(address)) return;
    // A link that does nothing at all would leave the user clicking it again.
    const bool allowed = ShellOpenAllowed(address, paths::InstalledDataFolder());
    // Both values go into one arg call on purpose. With chained calls, a "%2" inside the target,
    // as in an escaped "%20", would be taken for the second placeholder.
    QMessageBox::warning(
        this, windowTitle(),
        QStringLiteral("Unable to open %1.\n%2")
            .arg(target, allowed ? QStringLiteral("The desktop has no program that opens it.")
                                 : QStringLiteral("It is not a web address.")));
}

}  // namespace brisquel::appshared
