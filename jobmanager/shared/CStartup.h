#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QProgressBar;

namespace brisquel {
class TraceWriter;
}

namespace brisquel::appshared {

// The start-up window: a text and a progress bar (0..100), topmost and centred, without a
// caption bar. Shown while the units are searched and while robot firmware is written; its
// user feeds it and closes it. GUI thread only (workers feed it through the GUI bridge).
// Children are named by their control ids: the text "16018", the bar "1021".
// Each method writes its line ("CStartup::SetText", ...) to the program's trace, when given.
class CStartup : public QDialog {
    Q_OBJECT
public:
    explicit CStartup(QWidget* parent = nullptr, TraceWriter* trace = nullptr);

    // Sets the text and repaints the window at once.
    void SetText(std::string text);
    // Sets the bar's position and repaints the window at once.
    void SetProgress(int position);

private:
    void Trace(const char* method) const;

    TraceWriter* trace_;
    QLabel* text_;
    QProgressBar* progress_;
};

}  // namespace brisquel::appshared
