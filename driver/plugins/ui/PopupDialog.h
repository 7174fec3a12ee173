#pragma once

#include <QDialog>
#include <chrono>
#include <memory>

#include "driver/plugins/monitor/StatusPopupRecord.h"
#include "driver/plugins/ui/DialogTemplates.h"

class QVBoxLayout;

namespace brisquel::driver::ui {

class BannerWidget;

// One status or popup dialog built from its template: the printer's name as the caption, the
// banner, the picture and the buttons, each control named by its id. A button ends the dialog
// with its result, except OK on the paper-out dialogs (255, 261): it only hides the dialog
// for a while and shows it again, since the tray is still empty until the printer says
// otherwise. CloseFromOutside() is the monitor's close: it ends any of them with 1.
//
// With a record (the threaded status dialogs shown in-process) the dialog marks it when it
// opens: window and dialog-up, and for the cancel and failure dialogs job-cancelled and
// their id.
class PopupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPaperOutReshow{2000};

    // nullptr for an id without a template.
    static std::unique_ptr<PopupDialog> Create(int dialogId, const QString& printerName,
                                               monitor::StatusPopupRecord* record = nullptr,
                                               QWidget* owner = nullptr);

    PopupDialog(const DialogTemplate& dialogTemplate, const QString& printerName,
                monitor::StatusPopupRecord* record = nullptr, QWidget* owner = nullptr);

    int dialogId() const { return template_.id; }
    BannerWidget* banner() const { return banner_; }

    void CloseFromOutside();
    // Shows the dialog modally and waits for its end; its result. Unlike exec(), the wait
    // outlasts the paper-out dialogs' hiding.
    int RunModal();
    bool ended() const { return ended_; }
    void done(int result) override;
    void SetReshowInterval(std::chrono::milliseconds interval) { reshow_ = interval; }

signals:
    // Emitted once, when the dialog is first shown.
    void opened();

protected:
    void showEvent(QShowEvent* event) override;
    QVBoxLayout* body() const { return body_; }
    // The result a button gives.
    virtual int ResultOf(int controlId) const;
    virtual void Opening() {}

private:
    void Pressed(int controlId);
    void AddExtraControls();

    DialogTemplate template_;
    monitor::StatusPopupRecord* record_ = nullptr;
    BannerWidget* banner_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    std::chrono::milliseconds reshow_ = kPaperOutReshow;
    bool opened_ = false;
    bool ended_ = false;
};

}  // namespace brisquel::driver::ui
