#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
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
};

}  // namespace brisquel::driver::ui
