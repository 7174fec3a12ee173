/*
 * Keeps one unit's job queue: the base class holds the rows and cells, and jobs_ owns a JobRecord
 * for each job row, found through the address stored as row data. InitListCtrl has to run before
 * jobs are added, since it creates the columns. AddNewJob fills the cells, attaches the record and
 * selects the row. The atomic runningRow_ is read afresh for each insert, move and delete.
 */
#include "jobmanager/lists/CQueueListCtrl.h"

#include <QPixmap>
#include <QStackedLayout>

#include "common/TraceWriter.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CXHeaderCtrl.h"
#include "jobmanager/lists/FailureLabelProfile.h"
#include "jobmanager/lists/ListsResources.h"
#include "jobmanager/run/QueueRowRules.h"

namespace brisquel::lists {
namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);

}  // namespace

std::array<int, 6> QueueColumnWidths(int listWidth) {
    const int basis = listWidth - 2;
    const int sixtyFourths[5] = {8, 8, 15, 15, 6};
    std::array<int, 6> widths{};
    int sum = 0;
    for (int i = 0; i < 5; ++i) {
        // Integer division rounds down, and the last column takes what is left. For a list 642
        // wide the basis is 640, giving 80, 80, 150, 150 and 60, then 640 - 520 - 2 = 118.
        widths[static_cast<std::size_t>(i)] = sixtyFourths[i] * basis / 64;
        sum += widths[static_cast<std::size_t>(i)];
    }
    widths[5] = basis - sum - 2;
    return widths;
}

CQueueListCtrl::CQueueListCtrl(QWidget* parent, TraceWriter* trace) : CXListCtrl(parent), trace_(trace) {}

CQueueListCtrl::~CQueueListCtrl() = default;

void CQueueListCtrl::InitListCtrl(CListCtrlBuddy* toolbar) {
    if (trace_) trace_->Write("CSpindlecastDlg::InitListCtrl");
    // A second call would insert the columns again; it also leaves the toolbar binding as it is.
    if (GetColumnCount() != 0) return;  // set up already
    SetExtendedStyle(kGridLines | kFullRowSelect | kInfoTip);

    // A list that shares its place in a stacked layout may not have been given that place yet:
    // its columns are sized for the place.
    QWidget* place = parentWidget();
    const bool stacked = place != nullptr && qobject_cast<QStackedLayout*>(place->layout()) != nullptr;
    const std::array<int, 6> widths = QueueColumnWidths(stacked ? place->width() : width());
    const char* headings[6] = {"Enable", "Mode", "Drive", "Printer", "Quantity", "Status"};
    for (int i = 0; i < 6; ++i) InsertColumn(headings[i], widths[static_cast<std::size_t>(i)], Qt::AlignLeft);

    LoadListsResources();
    Header().SetImageList(QPixmap(QStringLiteral(":/jobmanager/lists/headercheck.xpm")), 16);
    for (int i = 0; i < 6; ++i) SetHeaderCheck(i, i == 0 ? 1 : 0);

    // Only direct children are searched, so a toolbar nested deeper in the parent is not picked
    // up.
    if (!toolbar && parentWidget())
        toolbar = parentWidget()->findChild<CListCtrlBuddy*>(QString(), Qt::FindDirectChildrenOnly);
    toolbar_ = toolbar;
    if (toolbar_) toolbar_->SetList(this);
}

int CQueueListCtrl::AddNewJob(std::string_view text) {
    const int row = InsertRow(jobmanager::NewJobInsertRow(GetSelectedRow(), runningRow_.load()), text);
    if (row < 0) return -1;

    SetCheck(row, kEnable, 1);
    const struct {
        Column column;
        const char* text;
        QColor colour;
    } cells[] = {
        {kMode, "Data Burn", kBlack},
        {kDrive, "", kRed},
        {kPrinter, "", kYellow},
        {kQuantity, "1", kBlack},
        {kStatus, "Parameters Not Set", kRed},
    };
    for (const auto& cell : cells) SetCellAndTip(row, cell.column, cell.text, cell.colour, kWhite);

    auto job = std::make_unique<jobmanager::JobRecord>(
        jobmanager::NewJobRecord(ReadFailureLabelDefaults(SettingsProfileKey())));
    // The row holds a bare address; ownership goes to jobs_ in the next statement.
    SetRowData(row, reinterpret_cast<std::uintptr_t>(job.get()));
    // std::move is only a cast here: the pointer is taken inside emplace, after job.get() has been
    // evaluated, so the key is the real address.
    jobs_.emplace(job.get(), std::move(job));

    // Selected last, so that code reacting to the selection already finds the job through GetJob.
    SelectRow(row);
    return row;
}

bool CQueueListCtrl::CanMoveRow(int from, int to) {
    // The qualifier matters: a plain CanMoveRow would name this method and recurse.
    return jobmanager::CanMoveRow(from, to, runningRow_.load());
}

bool CQueueListCtrl::OnDeleteRow(int row) {
    if (row == runningRow_.load()) return false;
    // Needs the row data, so it must run while the row still exists. A row without a record gives
    // null, which is never a key, and nothing is erased.
    jobs_.erase(GetJob(row));
    return true;
}

void CQueueListCtrl::ShowList(bool show) {
    if (toolbar_) {
        // If lists share a toolbar, hide the old list before showing the new one; in the other
        // order the hide would take the toolbar from the list just shown.
        toolbar_->setEnabled(show);
        toolbar_->setVisible(show);
        if (show) toolbar_->SetList(this);
    }
    // The units' lists may share one place in a stacked layout, which gives its room only to
    // its current widget: a list shown there becomes the current one.
    if (QWidget* parent = parentWidget(); show && parent != nullptr) {
        if (auto* stack = qobject_cast<QStackedLayout*>(parent->layout())) stack->setCurrentWidget(this);
    }
    setVisible(show);
}

bool CQueueListCtrl::SetCellAndTip(int row, int column, std::string_view text, QColor textColour,
                                   QColor backgroundColour) {
    SetCellToolTip(row, column, text);
    return SetCellTextAndColours(row, column, text, textColour, backgroundColour);
}

jobmanager::JobRecord* CQueueListCtrl::GetJob(int row) const {
    // The row data is looked up and not dereferenced, so a value that is no address of a held
    // record gives null.
    const auto found = jobs_.find(reinterpret_cast<const jobmanager::JobRecord*>(GetRowData(row)));
    return found == jobs_.end() ? nullptr : found->second.get();
}

}  // namespace brisquel::lists
