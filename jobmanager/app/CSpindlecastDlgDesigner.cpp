// The label designer hand-off: the designer runs as a child, and the label document path it
// writes on standard output becomes the selected job's label.
#include <QLineEdit>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/process/Process.h"
#include "jobmanager/run/PanelControl.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Prompter.h"

namespace brisquel::jobmanager {

// What a designer runner reaches of the dialog. The dialog clears it as it goes, so a
// designer that outlives the window reports into nothing.
struct DesignerLink {
    std::mutex mutex;
    ui::GuiBridge* bridge = nullptr;
    CSpindlecastDlg* dialog = nullptr;
};

namespace {

constexpr const char* kDesignerStartError = "Error starting Glimmerpad labeling software";

bool IsLabelDocument(std::string_view path) {
    constexpr std::string_view kExtension = ".qlb";
    if (path.size() < kExtension.size()) return false;
    const std::string_view tail = path.substr(path.size() - kExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != kExtension[i]) return false;
    }
    return true;
}

// Carries a designer's reports to the dialog on the GUI thread: each line blocking-queued
// (the lines keep their order), the start and the end posted.
class DesignerNotify final : public ProcessNotify {
public:
    explicit DesignerNotify(std::shared_ptr<DesignerLink> link) : link_(std::move(link)) {}

    void OnHandle(pid_t pid, std::uint64_t runner) override {
        std::lock_guard lock(link_->mutex);
        if (link_->bridge == nullptr) return;
        link_->bridge->Post([dialog = link_->dialog, pid, runner] { dialog->OnHandle(pid, runner); });
    }
    void OnLine(std::string_view line, std::uint64_t runner) override {
        std::lock_guard lock(link_->mutex);
        if (link_->bridge == nullptr) return;
        link_->bridge->Call<bool>(
            [dialog = link_->dialog, text = std::string(line), runner] {
                dialog->OnLine(text, runner);
                return true;
            },
            false);
    }
    void OnFinished(int error, int exitCode, std::uint64_t runner) override {
        std::lock_guard lock(link_->mutex);
        if (link_->bridge == nullptr) return;
        link_->bridge->Post([dialog = link_->dialog, error, exitCode, runner] {
            dialog->OnFinished(error, exitCode, runner);
        });
    }

private:
    std::shared_ptr<DesignerLink> link_;
};

}  // namespace

void CSpindlecastDlg::OnCreateimage() {
    Trace("CSpindlecastDlg::OnCreateimage");
    const JobPanelValues values = ReadPanel();
    // The label path is handed over as it is, one argument, and only when it is a label
    // document; the designer then opens it.
    std::vector<std::string> arguments;
    if (IsLabelDocument(values.labelFile)) arguments.push_back(values.labelFile);
    const std::filesystem::path program =
        options_.designer.empty() ? app_.ProgramFolder() / "glimmerpad" : options_.designer;
    if (!designerLink_) {
        designerLink_ = std::make_shared<DesignerLink>();
        designerLink_->bridge = bridge_.get();
        designerLink_->dialog = this;
    }
    auto runner = std::make_unique<Process>(program, std::move(arguments), app_.ProgramFolder(),
                                            std::make_shared<DesignerNotify>(designerLink_), &app_.Trace());
    // Standard error is logged, never taken for a path.
    runner->SeparateErrors([](std::string_view line) {
        std::fprintf(stderr, "glimmerpad: %.*s\n", static_cast<int>(line.size()), line.data());
    });
    const std::uint64_t id = runner->Id();
    designerRunners_.insert(id);
    if (!Process::run(std::move(runner))) {
        designerRunners_.erase(id);
        Prompter().Ok(kDesignerStartError, "Trundlebay", ui::PromptIcon::Error);
    }
}

void CSpindlecastDlg::DetachDesigners() {
    if (!designerLink_) return;
    std::lock_guard lock(designerLink_->mutex);
    designerLink_->bridge = nullptr;
    designerLink_->dialog = nullptr;
}

void CSpindlecastDlg::OnHandle(pid_t, std::uint64_t) {
    Trace("CSpindlecastDlg::OnHandle");
}

void CSpindlecastDlg::OnLine(std::string_view line, std::uint64_t runner) {
    // Lines of other children (a unit's external command) are not the designer's.
    if (designerRunners_.count(runner) == 0) return;
    const std::filesystem::path path(line);
    std::error_code ec;
    if (!path.is_absolute() || !std::filesystem::is_regular_file(path, ec)) return;
    Trace("CSpindlecastDlg::OnLine");
    findChild<QLineEdit*>(QString::number(kIdLabelEdit))->setText(QString::fromStdString(path.string()));
    CommitPanel();
}

void CSpindlecastDlg::OnFinished(int, int, std::uint64_t runner) {
    Trace("CSpindlecastDlg::OnFinished");
    designerRunners_.erase(runner);
}

}  // namespace brisquel::jobmanager
