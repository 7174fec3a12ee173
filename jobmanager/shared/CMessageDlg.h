#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>

class QLabel;
class QPushButton;

namespace brisquel::appshared {

// The status prompt: an icon, a message and optional Continue and Cancel buttons, shown for
// unit attention conditions (cover open, unit errors) and while a closing program waits for
// its update thread. The creator sets the show flags and the message, then calls Create();
// it reads the pressed flags while it waits (from any thread) and closes the window itself.
// - Continue sets its flag; the window stays.
// - Cancel (or Escape) sets its flag, retitles the Cancel button "Canceling" and disables
//   both buttons; the window stays.
// - Icon: the exclamation with no buttons, the error icon with any; a window that only tells
//   what is going on (informs set: a job stopping, an outside print job, an update check)
//   shows the information icon whatever its buttons.
// The caption is the creator's: StatusCaption(unit model) in the job manager ("%s Status"),
// "Glimmerpad Status" in the label designer.
// Children are named by their control ids: message "1031", icon "1074", Continue "1059",
// Cancel "1057".
class CMessageDlg : public QDialog {
    Q_OBJECT
public:
    enum class Icon { Exclamation, Error, Information };

    CMessageDlg(QWidget* parent, QString caption);

    static QString StatusCaption(const QString& unitModel) {
        return QStringLiteral("%1 Status").arg(unitModel);
    }

    std::uint32_t showContinue = 0;
    std::uint32_t showCancel = 0;
    bool informs = false;
    QString message;

    // Applies caption, message, buttons and icon, and centres the window (not shown yet).
    void Create();
    // Changes the message of a created window.
    void SetMessage(const QString& text);

    bool ContinuePressed() const { return continuePressed_.load() != 0; }
    bool CancelPressed() const { return cancelPressed_.load() != 0; }
    Icon icon() const { return icon_; }

    void reject() override;

private:
    void OnContinue();

    QString caption_;
    Icon icon_ = Icon::Exclamation;
    std::atomic<std::uint32_t> continuePressed_{0};
    std::atomic<std::uint32_t> cancelPressed_{0};
    QLabel* iconLabel_;
    QLabel* messageLabel_;
    QPushButton* continueButton_;
    QPushButton* cancelButton_;
};

}  // namespace brisquel::appshared
