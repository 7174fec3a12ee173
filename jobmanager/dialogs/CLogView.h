#pragma once

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace brisquel::ui {
class Prompter;
}

namespace brisquel::dialogs {

// "Log Viewer" (dialog 137): the device library's event log "log.txt" of `folder`, read-only,
// and "Delete Log", which removes it together with the rotated logs the library left beside
// it ("log_<time>.log"). No log: an empty view and "Delete Log" disabled. A log longer than
// kMaxLogBytes shows its last kMaxLogBytes (from a line start). A file that cannot be
// removed is reported through the prompter and stops the deletion there.
// Children are named by their control ids. GUI thread only.
class CLogView : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { kText = 1028, kDeleteLog = 1029 };
    static constexpr std::uintmax_t kMaxLogBytes = 8u << 20;
    static constexpr const char* kLogName = "log.txt";

    CLogView(std::filesystem::path folder, ui::Prompter& prompter, QWidget* parent = nullptr);

    // The log as read: each line followed by "\r\n".
    const std::string& LogText() const { return logText_; }
    void OnDeleteLog();

    // Whether a file name is one of the library's logs: "log.txt" or a rotated "log_*.log".
    static bool IsLogFileName(const std::string& name);
    // The log text of a file: each line followed by "\r\n" (a last line without a line end
    // too); nothing when the file does not open.
    static std::optional<std::string> ReadLog(const std::filesystem::path& file,
                                              std::uintmax_t maxBytes = kMaxLogBytes);

private:
    void OnInitDialog();
    void ShowText();

    std::filesystem::path folder_;
    ui::Prompter& prompter_;
    std::string logText_;
    QPlainTextEdit* text_;
    QPushButton* deleteLog_;
};

}  // namespace brisquel::dialogs
