// Job and queue files of the main dialog: the command line, the hand-over of a second
// start, File › Open, the recent list, Save Job, Save Queue and New.
#include <fcntl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <optional>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/app/CommandLine.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/jobs/JobFilePath.h"
#include "jobmanager/jobs/JobLoader.h"
#include "jobmanager/jobs/JobPanelValues.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CSystemTray.h"
#include "jobmanager/lists/FailureLabelProfile.h"
#include "jobmanager/run/QueueRefresh.h"
#include "platform/ui/Prompter.h"

namespace brisquel::jobmanager {
namespace {

constexpr const char* kCaption = "Trundlebay";
// Each entry is a shown text and its patterns, parted by a bar; several patterns within one entry
// are parted by semicolons. The first entry covers both kinds, so queue and job files can be
// picked without switching the filter.
constexpr const char* kOpenFilter =
    "All File Types(*.vkq,*.vkj)|*.vkq;*.vkj;|Pallimore Queue File (*.vkq)|*.vkq|Pallimore Job File "
    "(*.vkj)|*.vkj|";

// The loaders ask through the dialog's prompter.
class PrompterLoadPrompter final : public LoadPrompter {
public:
    // Only a reference is kept, so the prompter must outlive this object. LoadJob and LoadQueue
    // meet that by making one on the stack for a single load.
    explicit PrompterLoadPrompter(ui::Prompter& prompter) : prompter_(prompter) {}
    bool AskYesNo(std::string_view question) override { return prompter_.YesNo(question, kCaption); }
    void ShowMessage(std::string_view message) override { prompter_.Ok(message, kCaption); }

private:
    ui::Prompter& prompter_;
};

// Why a job or queue file cannot be read, or nothing when it opens.
std::optional<std::string> UnreadableReason(const std::filesystem::path& path) {
    // With an error code passed in, a failed status query is returned as a status instead of
    // thrown, and the exists test below turns it into a reason.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return "The file does not exist.";
    if (std::filesystem::is_directory(status)) return "It is a folder, not a file.";
    // Opening the file for real asks the system whether this process may read it, which the status
    // alone does not tell. The close-on-exec flag keeps a child started at that moment from
    // inheriting the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno)) + ".";
    ::close(fd);
    return std::nullopt;
}

// Strips spaces only, not tabs or line ends: "a.vkj  " becomes "a.vkj", and a text of nothing but
// spaces becomes empty.
std::string WithoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

// Shows the reason to the user itself, so a caller that gets false just stops and needs no message
// of its own.
bool CSpindlecastDlg::Readable(const std::filesystem::path& path) {
    const std::optional<std::string> reason = UnreadableReason(path);
    if (reason)
        Prompter().Ok("Unable to open " + path.string() + ".\r\n" + *reason, kCaption, ui::PromptIcon::Error);
    return !reason;
}

// Returns false, with no row added, when the file cannot be opened or the loader reports it as not
// read. The namespace on the inner call is needed: inside this member, the plain name would find
// the member itself.
bool CSpindlecastDlg::LoadJob(const std::filesystem::path& path) {
    Trace("CSpindlecastDlg::LoadJob");
    if (!Readable(path)) return false;
    PrompterLoadPrompter prompter(Prompter());
    const JobLoadResult result =
        jobmanager::LoadJob(path, lists::ReadFailureLabelDefaults(lists::SettingsProfileKey()), prompter);
    if (!result.read) return false;
    AddLoadedJobs(result.jobs);
    return true;
}

bool CSpindlecastDlg::LoadQueue(const std::filesystem::path& path) {
    Trace("CSpindlecastDlg::LoadQueue");
    if (!Readable(path)) return false;
    PrompterLoadPrompter prompter(Prompter());
    const JobLoadResult result =
        jobmanager::LoadQueue(path, lists::ReadFailureLabelDefaults(lists::SettingsProfileKey()), prompter);
    if (!result.read) return false;
    AddLoadedJobs(result.jobs);
    return true;
}

// Appends one row per record to the active list, then overwrites the new row's record with the
// loaded one. The corrections to the record must follow that assignment, which would otherwise
// undo them.
void CSpindlecastDlg::AddLoadedJobs(const std::vector<JobRecord>& jobs) {
    lists::CQueueListCtrl* list = ActiveList();
    if (list == nullptr) return;
    for (const JobRecord& loaded : jobs) {
        // Each row goes below the one before, so a queue keeps its order.
        const int row = AddJobRow(*list);
        // A negative row means none was added; that record is skipped and the rest still load.
        if (row < 0) continue;
        JobRecord* job = list->GetJob(row);
        *job = loaded;
        job->FailedDiscs = 0;
        // A damaged file loaded anyway runs what the field and the row show.
        job->Quantity = ClampQuantity(job->Quantity);
        // Each new row takes the selection in turn, so after a load of three jobs the third is the
        // selected one when the panel is refreshed.
        list->SelectRow(row);
        const QueueRefresh refresh = UpdateQueue(row, job, true, AdvancedMode(), nullptr);
        for (int column = 0; column < static_cast<int>(refresh.cells.size()); ++column) {
            // An empty entry means the refresh has nothing for that column, so its cell is left as
            // it is.
            if (const auto& cell = refresh.cells[static_cast<std::size_t>(column)])
                adapters_[static_cast<std::size_t>(activeUnit_)]->SetCell(row, column, cell->text,
                                                                          cell->textColour, cell->backColour);
        }
    }
    RefreshPanel();
}

// A text that names neither a queue nor a job is ignored without a message, unlike in OnOpenFile,
// which reports it.
void CSpindlecastDlg::ParseCommandLine(std::string_view text) {
    Trace("CSpindlecastDlg::ParseCommandLine");
    std::string path;
    const JobFileKind kind = ParseJobFileArgument(text, &path);
    if (kind == JobFileKind::kQueue) LoadQueue(path);
    if (kind == JobFileKind::kJob) LoadJob(path);
}

void CSpindlecastDlg::OnCopyData(const std::string& text) {
    Trace("CSpindlecastDlg::OnCopyData");
    if (!isVisible()) lists::CSystemTray::RestoreFromTray(this);
    showNormal();
    raise();
    activateWindow();
    if (closing_ || closed_) return;
    // A text that arrives before the dialog is ready is kept in order of arrival instead of being
    // loaded now.
    if (!ready_) {
        pendingHandovers_.push_back(text);
        return;
    }
    // The other start waits until the text is taken: a file that cannot be read is reported
    // after that, so the message box does not hold it (nor the starts behind it).
    QTimer::singleShot(0, this, [this, text] {
        // The flags are tested again because closing may begin between the post and this call.
        // With the dialog as the timer's context, Qt drops the call if the dialog is destroyed
        // first.
        if (!closing_ && !closed_) ParseCommandLine(text);
    });
}

void CSpindlecastDlg::OnOpenFile(const std::string& path) {
    Trace("CSpindlecastDlg::OnOpenFile");
    if (!ready_) return;
    std::string chosen;
    switch (ParseJobFileArgument(WithoutTrailingBlanks(path), &chosen)) {
        case JobFileKind::kQueue:
            LoadQueue(chosen);
            break;
        case JobFileKind::kJob:
            LoadJob(chosen);
            break;
        case JobFileKind::kOther:
            Prompter().Ok("Unknown file type", kCaption);
            break;
    }
}

void CSpindlecastDlg::OnFileOpen() {
    Trace("CSpindlecastDlg::OnFileOpen");
    if (!ready_) return;
    ui::FileRequest request;
    request.caption = "Open";
    request.defaultExtension = ".vkq";
    request.filter = kOpenFilter;
    request.startupView = 2;
    const auto path = Prompter().OpenFile(request);
    if (!path) return;
    const std::string chosen = WithoutTrailingBlanks(*path);
    // The path joins the recent list before the load is tried, so it is listed even if the load
    // then fails. The save commands add theirs only after a successful write.
    app_.Recent().Add(chosen);
    UpdateRecentFiles();
    OnOpenFile(chosen);
}

void CSpindlecastDlg::OnFileSavejob() {
    Trace("CSpindlecastDlg::OnFileSavejob");
    lists::CQueueListCtrl* list = ActiveList();
    // A missing list gives row -1, so the row test below also guards the use of the list pointer
    // after it.
    const int row = list != nullptr ? list->GetSelectedRow() : -1;
    if (row < 0 || list->GetJob(row) == nullptr) return;
    // Must come before the record is written, so that edits still held in the panel reach the
    // selected job.
    CommitPanel();
    ui::FileRequest request;
    request.caption = "Save Job";
    request.defaultExtension = ".vkj";
    request.filter = "Pallimore Job File (*.vkj)|*.vkj|";
    const auto path = Prompter().SaveFile(request);
    if (!path) return;
    std::string error;
    if (!SaveJob(*path, *list->GetJob(row), &error)) {
        Prompter().Ok("Unable to save the job file.\r\n" + error, kCaption, ui::PromptIcon::Error);
        return;
    }
    app_.Recent().Add(*path);
    UpdateRecentFiles();
}

void CSpindlecastDlg::OnFileSavequeue() {
    Trace("CSpindlecastDlg::OnFileSavequeue");
    lists::CQueueListCtrl* list = ActiveList();
    if (list == nullptr || !QueueMode()) return;
    CommitPanel();
    ui::FileRequest request;
    request.caption = "Save Queue";
    request.defaultExtension = ".vkq";
    request.filter = "Pallimore Queue File (*.vkq)|*.vkq|";
    const auto path = Prompter().SaveFile(request);
    if (!path) return;
    std::vector<JobRecord> jobs;
    // Records are copied in row order, which is the order in the file. A row without a record is
    // left out: with rows 0 to 2 and none at row 1, rows 0 and 2 are saved.
    for (int row = 0; row < list->GetRowCount(); ++row) {
        if (const JobRecord* job = list->GetJob(row)) jobs.push_back(*job);
    }
    std::string error;
    if (!SaveQueue(*path, jobs, &error)) {
        Prompter().Ok("Unable to save the queue file.\r\n" + error, kCaption, ui::PromptIcon::Error);
        return;
    }
    app_.Recent().Add(*path);
    UpdateRecentFiles();
}

void CSpindlecastDlg::OnFileNew() {
    Trace("CSpindlecastDlg::OnFileNew");
    lists::CQueueListCtrl* list = ActiveList();
    if (list == nullptr || !QueueMode()) return;
    AddJobRow(*list);
    RefreshPanel();
}

int CSpindlecastDlg::AddJobRow(lists::CQueueListCtrl& list) {
    // The row text the toolbar's New Job gives: both ways make the same row.
    return list.AddRow("Enable");
}

}  // namespace brisquel::jobmanager
