#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "driver/plugins/common/NotifierMessage.h"
#include "platform/ipc/SeqPacketSocket.h"

class QSocketNotifier;
class QTimer;

namespace brisquel::driver::ui {

class PopupDialog;

// The user's notifier: registers with the language monitor's relay and shows on this desktop
// the dialogs the monitor opens for this user's jobs, one window per dialog, and the questions
// it asks. A dialog ended by the user is reported with its result; one the monitor closes (its
// close ends it with 1, its cancel with 2) is not reported back. When the monitor is not there
// or goes away, the notifier tries again every reconnect interval.
class NotifierClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReconnect{5000};

    explicit NotifierClient(std::filesystem::path socketPath = NotifierSocketPath(),
                            QObject* parent = nullptr);
    ~NotifierClient() override;

    // Connects and registers (and keeps trying when that fails).
    void Start();
    bool connected() const { return socket_.has_value(); }

    // For tests: the paper-out dialogs' hiding time and the reconnect interval.
    void SetReshowInterval(std::chrono::milliseconds interval) { reshow_ = interval; }
    void SetReconnectInterval(std::chrono::milliseconds interval);

    // What the notifier starts on this desktop beyond the dialogs: the set-up entry when the
    // monitor asks for the cartridge identification wizard (249; the question is answered 1
    // once the entry runs, -1 when it cannot be started), and the supplies page after "Order
    // Supplies" of an ink-low dialog. Unset ones: StartVendorSetup and OrderSuppliesForPrinter.
    struct Actions {
        std::function<bool(const QString& printerName)> vendorSetup;
        std::function<void(const QString& printerName)> orderSupplies;
    };
    void SetActions(Actions actions) { actions_ = std::move(actions); }

    // The open dialog of a monitor's sequence number, or nullptr.
    PopupDialog* Dialog(std::uint32_t sequence) const;
    std::size_t openDialogs() const { return dialogs_.size(); }

signals:
    void registered();
    void dialogOpened(std::uint32_t sequence, brisquel::driver::ui::PopupDialog* dialog);
    void dialogEnded(std::uint32_t sequence, int result);

private:
    bool Connect();
    void Disconnect();
    void Readable();
    void Take(const NotifierMessage& message);
    void Open(const NotifierMessage& message, bool question);
    void Send(const NotifierMessage& message);

    std::filesystem::path socketPath_;
    std::optional<ipc::SeqPacketSocket> socket_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer* reconnect_ = nullptr;
    std::chrono::milliseconds reshow_;
    struct Open_ {
        QPointer<PopupDialog> dialog;
        bool question = false;
        bool closedByMonitor = false;
    };
    std::map<std::uint32_t, Open_> dialogs_;
    Actions actions_;
};

}  // namespace brisquel::driver::ui
