#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <string>

class QLabel;

namespace brisquel::jobmanager {

// The small modeless "Processing..." window that long file operations of the project
// editors show while they work: a message line and Cancel. Cancel (or Escape) only sets the
// cancel flag; the window stays open until its creator destroys it, and the flag stays set
// until ResetCancel. Centred on the screen when shown. Widgets on the GUI thread only;
// IsCancelled may be read from any thread.
// Children are named by their control ids: the message line "1031", Cancel "2".
class CProcessing : public QDialog {
    Q_OBJECT
public:
    explicit CProcessing(QWidget* parent = nullptr);

    void SetText(std::string text);
    std::uint32_t IsCancelled() const { return cancelled_.load(); }
    void ResetCancel() { cancelled_.store(0); }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::atomic<std::uint32_t> cancelled_{0};
    QLabel* text_;
};

}  // namespace brisquel::jobmanager
