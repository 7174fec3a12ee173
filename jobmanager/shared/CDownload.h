#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

#include "jobmanager/shared/DownloadProgress.h"
#include "platform/ui/GuiBridge.h"

class QLabel;
class QMovie;
class QProgressBar;

namespace brisquel::appshared {

// The "Downloading..." window of the update checker: an animation, a progress bar and
// Cancel; the caption carries the percentage. Cancel (or Escape) sets the cancelled flag and
// closes the window; the download polls the flag. Widgets on the GUI thread only;
// Cancelled() may be read from any thread.
// Children are named by their control ids: the bar "1021", the animation "1159".
//
// Painting needs no off-screen drawing context against flicker: Qt widgets paint
// double-buffered.
class CDownload : public QDialog {
    Q_OBJECT
public:
    // `animation`: a movie among the program's resources (such as ":/download.gif"); none
    // when empty or missing.
    explicit CDownload(QWidget* parent = nullptr, const QString& animation = {});
    ~CDownload() override;

    // Bar position and caption "Downloading <percent>%".
    void SetProgress(unsigned percent);
    // The server gave no size: a busy bar and the caption "Downloading...".
    void SetProgressUnknown();

    bool Cancelled() const { return cancelled_.load(); }

    void reject() override;

private:
    std::atomic<bool> cancelled_{false};
    QProgressBar* bar_;
    QLabel* animationLabel_;
    std::unique_ptr<QMovie> movie_;
};

// Drives a CDownload from the download's thread: the window is made, fed and closed on the
// GUI thread through the bridge; the cancelled flag is shared, so a closed window still
// reads as cancelled.
class CDownloadProgress final : public DownloadProgress {
public:
    CDownloadProgress(ui::GuiBridge& bridge, QString animation = {});
    ~CDownloadProgress() override;

    void Begin() override;
    void SetProgress(std::optional<unsigned> percent) override;
    bool Cancelled() const override { return cancelled_->load(); }
    void End() override;

private:
    ui::GuiBridge& bridge_;
    QString animation_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QPointer<CDownload>> window_ = std::make_shared<QPointer<CDownload>>();
};

}  // namespace brisquel::appshared
