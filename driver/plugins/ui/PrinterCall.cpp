#include "driver/plugins/ui/PrinterCall.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <limits>

namespace brisquel::driver::ui {
namespace {

// Holds back the user's input to every window but the busy window while an exchange runs.
class InputHold : public QObject {
public:
    explicit InputHold(const QPointer<QProgressDialog>& busy) : busy_(busy) {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
            case QEvent::Shortcut:
            case QEvent::Close: {
                auto* widget = qobject_cast<QWidget*>(watched);
                if (busy_ && (watched == static_cast<QObject*>(busy_->windowHandle()) ||
                              (widget != nullptr && (widget == busy_ || busy_->isAncestorOf(widget)))))
                    return false;
                return widget != nullptr || watched->isWindowType();
            }
            default:
                return false;
        }
    }

private:
    QPointer<QProgressDialog> busy_;
};

}  // namespace

bool PrinterCall::Run(std::function<void()> call, const std::shared_ptr<std::mutex>& serial,
                      const QString& what) {
    // An exchange still waiting for the one before it when the user cancels never starts: a
    // cancelled print sends nothing.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto task = [call = std::move(call), serial, abandoned] {
        std::unique_lock<std::mutex> lock;
        if (serial) lock = std::unique_lock<std::mutex>(*serial);
        if (abandoned->load()) return;
        call();
    };
    // Without a window thread to keep responsive (no widgets, or called from a worker), the
    // exchange runs where it is asked for.
    if (QCoreApplication::instance() == nullptr ||
        !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        task();
        return true;
    }

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, [&loop] { loop.exit(1); });
    QPointer<QProgressDialog> busy = new QProgressDialog(
        what.isEmpty() ? QCoreApplication::translate("PrinterCall", "Waiting for the printer...") : what,
        QCoreApplication::translate("PrinterCall", "Cancel"), 0, 0, QApplication::activeWindow());
    busy->setObjectName(QStringLiteral("PrinterBusy"));
    busy->setWindowTitle(QApplication::activeWindow() != nullptr ? QApplication::activeWindow()->windowTitle()
                                                                 : QString());
    busy->setWindowModality(Qt::WindowModal);
    busy->setMinimumDuration(std::numeric_limits<int>::max());  // shown by the timer below
    busy->setAutoReset(false);
    busy->setAutoClose(false);
    busy->reset();
    busy->hide();
    QObject::connect(busy, &QProgressDialog::canceled, &loop, [&loop] { loop.exit(0); });
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, busy, [busy] {
        if (busy) busy->show();
    });

    const InputHold hold(busy);
    watcher.setFuture(QtConcurrent::run(std::move(task)));
    show.start(kBusyDelay);
    const bool finished = watcher.isFinished() || loop.exec() == 1;
    if (!finished) *abandoned = true;
    show.stop();
    delete busy.data();
    return finished;
}

void PrinterCall::Start(std::function<void()> call, const std::shared_ptr<std::mutex>& serial) {
    (void)QtConcurrent::run([call = std::move(call), serial] {
        std::unique_lock<std::mutex> lock;
        if (serial) lock = std::unique_lock<std::mutex>(*serial);
        call();
    });
}

MaintenanceAccess OffGuiThread(MaintenanceAccess access, std::shared_ptr<std::mutex> serial) {
    if (!serial) serial = std::make_shared<std::mutex>();
    if (!access.waitCancelled) access.waitCancelled = std::make_shared<std::atomic<bool>>(false);
    const auto cancelled = access.waitCancelled;
    // Runs one exchange and notes whether the user stopped waiting for it.
    const auto run = [serial, cancelled]<class T>(std::function<T()> call) {
        *cancelled = false;
        auto answer = PrinterCall::Run<T>(std::move(call), serial);
        if (!answer) *cancelled = true;
        return answer;
    };
    if (auto transact = access.transact) {
        access.transact = [transact, run](const BidiPacket& request) {
            auto answer = run(
                std::function<PrinterChannel::Reply()>([transact, request] { return transact(request); }));
            if (answer) return std::move(*answer);
            PrinterChannel::Reply cancelled;
            cancelled.pipeResult = kPipeCancelledByUser;
            return cancelled;
        };
    }
    if (auto printCheck = access.printCheck) {
        access.printCheck = [printCheck, run] {
            return run(std::function<std::uint32_t()>(printCheck)).value_or(kPipeCancelledByUser);
        };
    }
    if (auto sendFile = access.sendFile) {
        access.sendFile = [sendFile, run](const std::filesystem::path& file) {
            return run(std::function<bool()>([sendFile, file] { return sendFile(file); })).value_or(false);
        };
    }
    if (auto printFile = access.printFile) {
        access.printFile = [printFile, run](const std::filesystem::path& file) {
            return run(std::function<bool()>([printFile, file] { return printFile(file); })).value_or(false);
        };
    }
    if (auto printPacket = access.printPacket) {
        access.printPacket = [printPacket, run](std::span<const std::uint8_t> packet) {
            std::vector<std::uint8_t> copy(packet.begin(), packet.end());
            return run(std::function<bool()>([printPacket, copy] { return printPacket(copy); }))
                .value_or(false);
        };
    }
    // Releasing the held jobs is the clean-up after an action, a cancelled one included: it
    // leaves the note of the last wait alone. After a wait the user cancelled, the exchange he
    // left may still hold the printer: the release queues behind it and the action ends at
    // once, rather than in a second busy window that asks for a second Cancel (and whose
    // Cancel would leave the jobs held).
    if (auto resumeJobs = access.resumeJobs) {
        access.resumeJobs = [resumeJobs, serial, cancelled] {
            if (cancelled->load()) {
                PrinterCall::Start([resumeJobs] { resumeJobs(); }, serial);
                return true;
            }
            return PrinterCall::Run<bool>([resumeJobs] { return resumeJobs(); }, serial).value_or(false);
        };
    }
    return access;
}

}  // namespace brisquel::driver::ui
