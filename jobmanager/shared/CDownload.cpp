/*
 * Shows the progress of a download in a small window that another thread can drive.
 * CDownloadProgress passes each step to its GuiBridge as a lambda, and the lambdas create, update
 * and close a CDownload. The two sides share a cancelled flag and a QPointer to the window, both
 * held through shared pointers, so a lambda that runs late touches neither the progress object nor
 * a deleted window.
 */
#include "jobmanager/shared/CDownload.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QVBoxLayout>

namespace brisquel::appshared {

CDownload::CDownload(QWidget* parent, const QString& animation)
    : QDialog(parent), bar_(new QProgressBar(this)), animationLabel_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Downloading..."));
    bar_->setObjectName(QStringLiteral("1021"));
    bar_->setRange(0, 100);
    bar_->setMinimumWidth(258);
    animationLabel_->setObjectName(QStringLiteral("1159"));
    animationLabel_->setAlignment(Qt::AlignCenter);
    // Only a movie that Qt can read is kept; otherwise movie_ stays null and the label is hidden,
    // so it takes no room in the layout.
    if (!animation.isEmpty()) {
        movie_ = std::make_unique<QMovie>(animation);
        if (movie_->isValid()) {
            animationLabel_->setMovie(movie_.get());
            movie_->start();  // a GIF loops as it says; most say forever
        } else {
            movie_.reset();
        }
    }
    animationLabel_->setVisible(movie_ != nullptr);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDownload::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(animationLabel_);
    layout->addWidget(bar_);
    layout->addWidget(buttons, 0, Qt::AlignCenter);
    SetProgress(0);
}

// Defined here, where QMovie is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
CDownload::~CDownload() = default;

void CDownload::SetProgress(unsigned percent) {
    // Setting the range again ends the busy state that SetProgressUnknown leaves behind.
    bar_->setRange(0, 100);
    // QProgressBar ignores a value outside its range, so 130 is cut to 100 and fills the bar.
    bar_->setValue(static_cast<int>(std::min(percent, 100u)));
    setWindowTitle(QStringLiteral("Downloading %1%").arg(percent));
}

void CDownload::SetProgressUnknown() {
    bar_->setRange(0, 0);
    setWindowTitle(QStringLiteral("Downloading..."));
}

void CDownload::reject() {
    cancelled_.store(true);
    QDialog::reject();
}

CDownloadProgress::CDownloadProgress(ui::GuiBridge& bridge, QString animation)
    : bridge_(bridge), animation_(std::move(animation)) {}

CDownloadProgress::~CDownloadProgress() {
    End();
}

void CDownloadProgress::Begin() {
    auto window = window_;
    auto cancelled = cancelled_;
    const QString animation = animation_;
    bridge_.Call<bool>(
        [window, cancelled, animation] {
            // No owner: the window gets its own task-bar entry, as the download runs on while
            // the user works in the program.
            auto* dialog = new CDownload(nullptr, animation);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The lambda holds its own reference to the flag, so a cancel still has a place to go
            // if the window outlives the progress object.
            QObject::connect(dialog, &QDialog::rejected, [cancelled] { cancelled->store(true); });
            *window = dialog;
            dialog->showMinimized();
            return true;
        },
        false);
}

void CDownloadProgress::SetProgress(std::optional<unsigned> percent) {
    auto window = window_;
    bridge_.Post([window, percent] {
        // The QPointer is null before Begin and once the window has been deleted, for instance
        // after a cancel; the update is then dropped.
        if (!*window) return;
        if (percent)
            (*window)->SetProgress(*percent);
        else
            (*window)->SetProgressUnknown();
    });
}

// May run twice, as the destructor calls it too. Closing a visible QDialog goes through reject(),
// which also sets the shared flag, so read Cancelled() before calling this.
void CDownloadProgress::End() {
    auto window = window_;
    bridge_.Post([window] {
        if (*window) (*window)->close();
    });
}

}  // namespace brisquel::appshared
