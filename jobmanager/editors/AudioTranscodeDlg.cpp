/*
 * Converts a list of audio files through the device library, several at once, and shows each
 * file's progress. Begin starts the first batch; from then on the library's threads drive the
 * work, because each report that ends a file starts the next one under the mutex. Those threads
 * leave the widgets alone and post their updates to the GUI thread. Stop, Cancel and the
 * destructor mark the runs as stopped and then wait until no file is active, since the library
 * still holds pointers into them.
 */
#include "jobmanager/editors/AudioTranscodeDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/lists/CXListCtrl.h"
#include "platform/ui/Prompter.h"

namespace brisquel::editors {

// One press of Begin: its own callback record target, so reports are counted for the run
// they belong to.
struct AudioTranscodeDlg::Run {
    AudioTranscodeDlg* dialog = nullptr;
    int total = 0;
    // Index of the next file to start, which is also the number of files started so far.
    int next = 0;
    // Files whose end has not been counted yet; the run is complete when it reaches zero.
    int outstanding = 0;
    bool stopped = false;
    int quality = 2;
    // One flag per file, set at its first report of 100, so that repeated reports do not count it
    // twice.
    std::vector<bool> ended;
};

AudioTranscodeDlg::AudioTranscodeDlg(CRondelineDLL* library, ui::Prompter* prompter,
                                     std::vector<TRANSCODEFILEINFO> files, QWidget* parent)
    : QDialog(parent),
      library_(library),
      prompter_(prompter),
      files_(std::move(files)),
      progress_(files_.size(), 0),
      quality_(new QComboBox(this)),
      processes_(new QComboBox(this)),
      list_(new lists::CXListCtrl(this)),
      button_(new QPushButton(QStringLiteral("Begin"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Some of the audio files selected for this job must be transcoded to "
                                  "conform to the Audio CD standard.  This may take a few "
                                  "minutes.\r\n\r\n(Note: Original files will be saved with a .bak "
                                  "extension)"),
                   this),
        0, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("Resample Quality"), this), 1, 0);
    quality_->setObjectName(QStringLiteral("1171"));
    quality_->addItems({QStringLiteral("Highest(Slowest)"), QStringLiteral("High"), QStringLiteral("Medium"),
                        QStringLiteral("Low"), QStringLiteral("Lowest(Fastest)")});
    quality_->setCurrentIndex(2);
    layout->addWidget(quality_, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Max\r\nProcesses"), this), 1, 2);
    processes_->setObjectName(QStringLiteral("1172"));
    for (int count = 1; count <= 8; ++count) processes_->addItem(QString::number(count));
    processes_->setCurrentIndex(0);
    layout->addWidget(processes_, 1, 3);
    list_->setObjectName(QStringLiteral("114"));
    list_->InsertColumn("", 195);
    list_->InsertColumn("", 100);
    for (std::size_t row = 0; row < files_.size(); ++row) {
        list_->AddRow(files_[row].name);
        list_->SetProgress(static_cast<int>(row), 1);
    }
    layout->addWidget(list_, 2, 0, 1, 4);
    button_->setObjectName(QStringLiteral("1"));
    cancel_->setObjectName(QStringLiteral("2"));
    layout->addWidget(button_, 3, 2);
    layout->addWidget(cancel_, 3, 3);
    connect(button_, &QPushButton::clicked, this, &AudioTranscodeDlg::OnButton);
    connect(cancel_, &QPushButton::clicked, this, &AudioTranscodeDlg::reject);
}

AudioTranscodeDlg::~AudioTranscodeDlg() {
    // The library's threads hold pointers to the runs until they have reported their end.
    {
        std::lock_guard lock(mutex_);
        for (auto& run : runs_) run->stopped = true;
    }
    WaitForEnds();
}

void AudioTranscodeDlg::SetQuality(int index) {
    quality_->setCurrentIndex(index);
}

void AudioTranscodeDlg::SetProcesses(int index) {
    processes_->setCurrentIndex(index);
}

QString AudioTranscodeDlg::ButtonText() const {
    return button_->text();
}

int AudioTranscodeDlg::ProgressOf(int row) const {
    return row >= 0 && row < static_cast<int>(progress_.size()) ? progress_[static_cast<std::size_t>(row)]
                                                                : -1;
}

int AudioTranscodeDlg::Active() const {
    std::lock_guard lock(mutex_);
    return active_;
}

void AudioTranscodeDlg::OnButton() {
    const QString text = button_->text();
    // The button's caption doubles as the dialog's state: Begin, then Stop while a run is going,
    // then Close once `complete_` is set.
    if (text == QLatin1String("Begin")) {
        Begin();
    } else if (text == QLatin1String("Stop")) {
        Stop();
    } else if (complete_) {
        accept();
    }
}

void AudioTranscodeDlg::Begin() {
    if (!library_ || !library_->IsLoaded()) return;
    complete_ = false;
    button_->setText(QStringLiteral("Stop"));
    cancel_->setEnabled(false);
    auto owned = std::make_unique<Run>();
    Run& run = *owned;
    run.dialog = this;
    run.quality = quality_->currentIndex();
    run.total = run.outstanding = static_cast<int>(files_.size());
    run.ended.assign(files_.size(), false);
    // The box's index is one less than its number. Choosing 4 processes for 3 files gives min(3 +
    // 1, 3) = 3 starts, so no index past the last file is started.
    const int parallel = std::min(processes_->currentIndex() + 1, run.total);
    if (run.total == 0) {
        complete_ = true;
        button_->setText(QStringLiteral("Close"));
        return;
    }
    std::lock_guard lock(mutex_);
    // Stored before the first start, so the run outlives this method and Stop can find it. It is
    // kept after completion too, as later reports still arrive with its pointer.
    runs_.push_back(std::move(owned));
    for (int index = 0; index < parallel; ++index) StartLocked(run, run.next++);
}

// The caller holds `mutex_`. The file counts as active before the library is called, and its index
// travels as the context that comes back with each report.
void AudioTranscodeDlg::StartLocked(Run& run, int index) {
    ++active_;
    const RobotCallbackRecord record{&run, &AudioTranscodeDlg::Callback};
    // The library copies the path and converts on a thread of its own; it returns at once.
    library_->dllProcessAudioFile(0, static_cast<std::uintptr_t>(index),
                                  files_[static_cast<std::size_t>(index)].path.c_str(), run.quality, record);
}

std::uint32_t AudioTranscodeDlg::Callback(void* object, std::int32_t, std::uint32_t kind, std::uint32_t code,
                                          std::uint32_t, std::uintptr_t context) {
    auto& run = *static_cast<Run*>(object);
    return run.dialog->OnProgress(run, kind, code, context);
}

std::uint32_t AudioTranscodeDlg::OnProgress(Run& run, std::uint32_t kind, std::uint32_t code,
                                            std::uintptr_t context) {
    std::unique_lock lock(mutex_);
    // The context indexes the run's vectors, so a value outside the file list is turned away
    // first.
    if (context >= run.ended.size()) return 0;
    const int index = static_cast<int>(context);
    // A file ends at its first report of 100, whatever the run's state; a later 100 (the
    // library reports one per pass) is not counted again.
    const bool ends = kind == kAudioProgress && code >= 100 && !run.ended[context];
    if (ends) {
        run.ended[context] = true;
        // Counted before the check for a stopped run: WaitForEnds relies on `active_` falling to
        // zero for stopped runs as well.
        --active_;
    }
    if (run.stopped) return 0;
    // Posted while the lock is held: once a report has counted its file's end, the dialog may
    // be destroyed as soon as the lock is free, and this thread must not touch it then.
    if (kind != kAudioProgress) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (prompter_)
                    prompter_->Message("System Error AudioTranscodeDlg", "", ui::PromptButtons::Ok,
                                       ui::PromptIcon::Error);
            },
            Qt::QueuedConnection);
        return 0;
    }
    const int percent = static_cast<int>(std::min<std::uint32_t>(code, 100));
    bool done = false;
    if (ends) {
        // With 5 files and 2 processes, files 0 and 1 start in Begin and `next` is 2. The first
        // three ends start files 2, 3 and 4, the last two start nothing, and the fifth brings
        // `outstanding` to 0, so `done` is true exactly once.
        if (run.next < run.total) StartLocked(run, run.next++);
        done = --run.outstanding == 0;
    }
    QMetaObject::invokeMethod(
        this,
        [this, index, percent, done] {
            ShowProgress(index, percent);
            if (done) {
                complete_ = true;
                button_->setText(QStringLiteral("Close"));
            }
        },
        Qt::QueuedConnection);
    return 1;
}

// Runs on the GUI thread, through posted calls or the timer in Stop, so `progress_` is written
// without the lock.
void AudioTranscodeDlg::ShowProgress(int row, int percent) {
    progress_[static_cast<std::size_t>(row)] = percent;
    list_->UpdateProgress(row, 1, percent);
}

void AudioTranscodeDlg::Stop() {
    {
        // The lock must be released before the wait, because both Active and the library's reports
        // need it.
        std::lock_guard lock(mutex_);
        for (auto& run : runs_) run->stopped = true;
    }
    WaitForEnds();
    button_->setText(QStringLiteral("Begin"));
    // The timer is tied to this dialog, so nothing fires if the dialog is destroyed during the
    // pause.
    QTimer::singleShot(kPauseAfterStopMs, this, [this] {
        for (int row = 0; row < static_cast<int>(files_.size()); ++row) ShowProgress(row, 0);
        cancel_->setEnabled(true);
    });
}

// Returns once each started file has reported 100. Handling events meanwhile keeps the window
// painting and delivers posted progress; the short sleep keeps the loop from spinning.
void AudioTranscodeDlg::WaitForEnds() {
    while (Active() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

void AudioTranscodeDlg::reject() {
    {
        std::lock_guard lock(mutex_);
        for (auto& run : runs_) run->stopped = true;
    }
    // Closing comes after the wait, so no conversion is still running when exec() returns to the
    // caller.
    WaitForEnds();
    QDialog::reject();
}

}  // namespace brisquel::editors
