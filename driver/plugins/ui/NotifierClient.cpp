/*
 * Keeps a connection to the monitor's socket and turns its messages into dialogs on this desktop.
 * Connect() registers and starts watching the socket; Readable() parses what arrives, Take() sorts
 * it by kind, and Open() shows a window whose end is sent back under the same sequence number. The
 * map of open dialogs ties these steps together: an entry that is gone or marked as closed by the
 * monitor suppresses the report. A failed receive drops the connection, ends the open dialogs and
 * starts the reconnect timer.
 */
#include "driver/plugins/ui/NotifierClient.h"

#include <QSocketNotifier>
#include <QTimer>

#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "driver/plugins/ui/DialogTemplates.h"
#include "driver/plugins/ui/InkLowDialog.h"
#include "driver/plugins/ui/PopupDialog.h"
#include "driver/plugins/ui/SuppliesOrder.h"
#include "driver/plugins/ui/VendorSetup.h"

namespace brisquel::driver::ui {

NotifierClient::NotifierClient(std::filesystem::path socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), reshow_(PopupDialog::kPaperOutReshow) {
    reconnect_ = new QTimer(this);
    reconnect_->setInterval(kReconnect);
    // The timer repeats, so a failed attempt needs no rearming; the first success stops it.
    connect(reconnect_, &QTimer::timeout, this, [this] {
        if (Connect()) reconnect_->stop();
    });
}

NotifierClient::~NotifierClient() {
    for (auto& [sequence, open] : dialogs_) {
        // The pointer is a QPointer and turns null if the window was deleted elsewhere, hence the
        // test.
        if (open.dialog) open.dialog->deleteLater();
    }
}

void NotifierClient::SetReconnectInterval(std::chrono::milliseconds interval) {
    reconnect_->setInterval(interval);
}

void NotifierClient::Start() {
    if (!Connect()) reconnect_->start();
}

bool NotifierClient::Connect() {
    // An existing connection counts as success, so a repeated call does not register twice.
    if (socket_) return true;
    socket_ = ipc::SeqPacketSocket::Connect(socketPath_);
    if (!socket_) return false;
    const auto hello = EncodeNotifierMessage({NotifierKind::Register, 0, 0, 0, 0, {}});
    if (!hello || !socket_->Send(*hello)) {
        // Dropping the half-open socket keeps connected() false and lets the next timer tick start
        // from the beginning, instead of being stopped by the test at the top.
        socket_.reset();
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(socket_->fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &NotifierClient::Readable);
    emit registered();
    return true;
}

void NotifierClient::Disconnect() {
    // The notifier watches the socket's descriptor, so it goes before the socket that owns it.
    notifier_.reset();
    socket_.reset();
    // The monitor forgot this notifier's dialogs and questions with its connection.
    auto ended = std::move(dialogs_);
    // done() runs the finished handler at once, and that handler erases from dialogs_. Looping
    // over the moved map keeps the iteration valid, and as the handler finds no entry, it sends no
    // report.
    dialogs_.clear();
    for (auto& [sequence, open] : ended) {
        if (open.dialog) open.dialog->done(kResultCancel);
    }
    reconnect_->start();
}

void NotifierClient::Readable() {
    if (!socket_) return;
    auto bytes = socket_->Receive(kMaxNotifierMessageBytes, std::chrono::milliseconds(0));
    if (!bytes) {
        Disconnect();
        return;
    }
    // A message that does not parse is skipped and the connection stays up.
    if (const auto message = ParseNotifierMessage(*bytes)) Take(*message);
}

void NotifierClient::Take(const NotifierMessage& message) {
    switch (message.kind) {
        case NotifierKind::Show:
            Open(message, false);
            break;
        case NotifierKind::Ask:
            Open(message, true);
            break;
        case NotifierKind::Close: {
            auto it = dialogs_.find(message.sequence);
            if (it == dialogs_.end()) break;
            // Must be set before the dialog is ended, because the finished handler runs inside
            // done() and reads it to decide whether to report.
            it->second.closedByMonitor = true;
            if (it->second.dialog) {
                if (message.value == kResultCancel) {
                    it->second.dialog->done(kResultCancel);
                } else {
                    it->second.dialog->CloseFromOutside();
                }
            }
            break;
        }
        default:
            break;  // nothing else is meant for a notifier
    }
}

void NotifierClient::Open(const NotifierMessage& message, bool question) {
    const QString printer = QString::fromStdString(message.printerName);
    // The wizard gets no entry in the map. Its answer goes out immediately and says whether the
    // set-up started (1 or -1), not how it ended; a later Close for this sequence finds nothing.
    if (message.dialogId == static_cast<std::uint32_t>(kIdentifyWizardDialog)) {
        // The wizard runs as the set-up entry of its own, with the user's display.
        const bool started = actions_.vendorSetup ? actions_.vendorSetup(printer) : StartVendorSetup(printer);
        Send({question ? NotifierKind::Answer : NotifierKind::Result,
              message.sequence,
              message.dialogId,
              message.jobId,
              started ? 1 : -1,
              {}});
        return;
    }
    std::unique_ptr<PopupDialog> dialog;
    if (message.dialogId == static_cast<std::uint32_t>(kInkLowDialog)) {
        dialog = std::make_unique<InkLowDialog>(printer);
    } else {
        dialog = PopupDialog::Create(static_cast<int>(message.dialogId), printer);
    }
    const std::uint32_t sequence = message.sequence;
    if (!dialog) {
        // The monitor gets -1 for an id that has no dialog here, so its question does not stay
        // unanswered.
        Send({question ? NotifierKind::Answer : NotifierKind::Result,
              sequence,
              message.dialogId,
              message.jobId,
              -1,
              {}});
        return;
    }
    PopupDialog* shown = dialog.release();  // deleted once it has ended
    shown->SetReshowInterval(reshow_);
    // Entered before show(), so a dialog that ends while opening still finds its entry and is
    // reported.
    dialogs_[sequence] = {shown, question, false};
    connect(
        shown, &QDialog::finished, this,
        [this, sequence, question, id = message.dialogId, job = message.jobId, shown, printer](int result) {
            auto it = dialogs_.find(sequence);
            const bool report = it != dialogs_.end() && !it->second.closedByMonitor;
            if (it != dialogs_.end()) dialogs_.erase(it);
            // For example, a user's Cancel on question 7 sends an Answer with sequence 7 and
            // result 2, while a Close from the monitor for 7 ends the dialog without one.
            if (report)
                Send({question ? NotifierKind::Answer : NotifierKind::Result, sequence, id, job, result, {}});
            if (id == static_cast<std::uint32_t>(kInkLowDialog) && result == kResultOrderSupplies) {
                if (actions_.orderSupplies) {
                    actions_.orderSupplies(printer);
                } else {
                    OrderSuppliesForPrinter(printer);
                }
            }
            emit dialogEnded(sequence, result);
            // The dialog is still emitting its own signal here, so deletion waits for the event
            // loop.
            shown->deleteLater();
        });
    shown->show();
    emit dialogOpened(sequence, shown);
}

void NotifierClient::Send(const NotifierMessage& message) {
    // While disconnected, messages are dropped and not queued.
    if (!socket_) return;
    if (const auto bytes = EncodeNotifierMessage(message)) socket_->Send(*bytes);
}

PopupDialog* NotifierClient::Dialog(std::uint32_t sequence) const {
    auto it = dialogs_.find(sequence);
    return it == dialogs_.end() ? nullptr : it->second.dialog.data();
}

}  // namespace brisquel::driver::ui
