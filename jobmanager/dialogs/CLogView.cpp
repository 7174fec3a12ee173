/*
 * Loads the end of a log file into a string, shows it, and deletes the log with its rotated
 * companions on request. ReadLog brings line ends to one form for LogText, and ShowText turns them
 * into what the edit expects. The button state follows whether the log could be opened, both at
 * the start and after a deletion.
 */
#include "jobmanager/dialogs/CLogView.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/ui/Prompter.h"

namespace brisquel::dialogs {

namespace fs = std::filesystem;

CLogView::CLogView(std::filesystem::path folder, ui::Prompter& prompter, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), prompter_(prompter) {
    setObjectName("137");
    setWindowTitle("Log Viewer");
    auto* layout = new QVBoxLayout(this);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QString::number(kText));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setMinimumSize(640, 400);
    layout->addWidget(text_);
    auto* buttons = new QDialogButtonBox(this);
    deleteLog_ = buttons->addButton("Delete Log", QDialogButtonBox::ActionRole);
    deleteLog_->setObjectName(QString::number(kDeleteLog));
    QPushButton* close = buttons->addButton("Close", QDialogButtonBox::AcceptRole);
    close->setObjectName("1");
    close->setDefault(true);
    connect(deleteLog_, &QPushButton::clicked, this, &CLogView::OnDeleteLog);
    connect(close, &QPushButton::clicked, this, &CLogView::accept);
    layout->addWidget(buttons);
    // Comes last because it fills the edit and sets the state of the button created above.
    OnInitDialog();
}

bool CLogView::IsLogFileName(const std::string& name) {
    if (name == kLogName) return true;
    // Prefix and suffix take 8 characters together, so at least one must stand between them:
    // "log_.log" is refused, "log_1.log" is accepted.
    return name.size() > 8 && name.starts_with("log_") && name.ends_with(".log");
}

std::optional<std::string> CLogView::ReadLog(const fs::path& file, std::uintmax_t maxBytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    std::streamoff start = 0;
    // With the default limit of 8388608, a file of 10000000 bytes is read from offset 1611392.
    // Testing size > 0 first keeps a failed tellg, which gives -1, from turning into a huge
    // unsigned number.
    if (size > 0 && static_cast<std::uintmax_t>(size) > maxBytes)
        start = size - static_cast<std::streamoff>(maxBytes);
    in.seekg(start);
    std::string line;
    // A tail starts inside a line: that piece is dropped.
    if (start > 0) std::getline(in, line);
    std::string text;
    while (std::getline(in, line)) {
        // The file is read in binary and split at "\n", so a "\r" from a Windows line end is still
        // attached. Removing it gives both kinds of line end the same result.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line;
        text += "\r\n";
    }
    return text;
}

void CLogView::OnInitDialog() {
    const std::optional<std::string> text = ReadLog(folder_ / kLogName);
    logText_ = text.value_or(std::string());
    // An empty log that opens still enables the button; only a file that does not open disables
    // it.
    deleteLog_->setEnabled(text.has_value());
    ShowText();
}

void CLogView::ShowText() {
    // The edit shows the lines; the last line end would only add an empty line below them.
    QString shown = QString::fromStdString(logText_);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    text_->setPlainText(shown);
}

void CLogView::OnDeleteLog() {
    // The names are gathered first, so the folder is not changed while it is being walked.
    std::vector<fs::path> logs;
    std::error_code error;
    // The error code overloads report a folder that cannot be read by ending the loop instead of
    // throwing.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        if (IsLogFileName(it->path().filename().string())) logs.push_back(it->path());
    }
    for (const fs::path& log : logs) {
        std::error_code removeError;
        // remove also returns false, without an error, for a file that has already gone; that case
        // does not stop the loop. On a real error the files before it stay deleted, while the
        // shown text and the button remain as they were.
        if (!fs::remove(log, removeError) && removeError) {
            prompter_.Ok("Unable to delete " + log.string() + ":\r\n" + removeError.message(), "Log Viewer",
                         ui::PromptIcon::Error);
            return;
        }
    }
    logText_.clear();
    deleteLog_->setEnabled(false);
    ShowText();
}

}  // namespace brisquel::dialogs
