#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace brisquel::dialogs {

// "DVDVideo Info" (dialog 197): the three texts of a DVD-video burn. The opener sets them,
// runs the dialog and takes them back only when it ends with OK; Cancel leaves them as they
// were set. Children are named by their control ids. GUI thread only.
class CDVDVideoDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { kVolumeLabel = 1173, kPublisher = 1174, kApplication = 1175 };

    explicit CDVDVideoDlg(QWidget* parent = nullptr);

    std::string volumeLabel;
    std::string publisher;
    std::string application;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* volumeLabel_;
    QLineEdit* publisher_;
    QLineEdit* application_;
};

}  // namespace brisquel::dialogs
