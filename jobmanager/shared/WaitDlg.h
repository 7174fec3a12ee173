#pragma once

#include <QDialog>
#include <atomic>
#include <string>

class QLabel;

namespace brisquel {
class TraceWriter;
}

namespace brisquel::appshared {

// The countdown window for a drive or unit that does not answer: the action tried, a
// sentence about the missing answer, the seconds waited ("seconds." and "Retrying..."
// after them) and Cancel. Topmost and centred. Cancel (or Escape) sets the cancelled flag
// and leaves the window open; its user closes it.
// Widgets on the GUI thread only; Cancelled() may be read from any thread.
// Children are named by their control ids: action "16032", text "1031", seconds "16031".
// Each method writes its line ("WaitDlg::SetTime", ...) to the program's trace, when given.
class WaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit WaitDlg(QWidget* parent = nullptr, TraceWriter* trace = nullptr);

    // Kept for the window's user: whether it created the window.
    bool created = false;

    // Kept and shown at the next SetTime.
    void SetAction(std::string action);
    void SetText(std::string text);
    // Shows action, text and seconds and sets the caption "<seconds> seconds, <action>".
    // Returns 0 once Cancel was pressed (without touching the window); otherwise processes
    // the pending events of the GUI thread and returns 1.
    int SetTime(unsigned seconds);

    bool Cancelled() const { return cancelled_.load(); }

    // Cancel or Escape: sets the flag; the window stays.
    void reject() override;

private:
    void Trace(const char* method) const;

    TraceWriter* trace_;
    std::string action_;
    std::string text_;
    std::atomic<bool> cancelled_{false};
    QLabel* actionLine_;
    QLabel* textLine_;
    QLabel* seconds_;
};

}  // namespace brisquel::appshared
