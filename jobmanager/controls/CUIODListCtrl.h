#pragma once

#include <QDateTime>
#include <QIcon>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/controls/CDD_OleDropTargetInfo.h"
#include "jobmanager/controls/CODHeaderCtrl.h"
#include "jobmanager/controls/CUIListModel.h"
#include "jobmanager/controls/CUIStrListCtrlData.h"
#include "jobmanager/controls/CellCompare.h"
#include "jobmanager/controls/ListLayout.h"
#include "jobmanager/controls/ListMessages.h"

class QLabel;

namespace brisquel::controls {

class CInPlaceEdit;
class CListItemDelegate;

// The list-control base of the job manager's file lists: rows with row records, a report
// view and icon views over one model, a layout kept per list name in the user's profile,
// the view and header menus, the list keys, in-place renaming of cells and headings, tool
// tips for cut-off cells, drags that carry the selected rows, and drag messages relayed to
// the list's own hooks first and then to its parent (see ListMessages.h).
//
// Derived lists override the hooks (the virtual operations answering fixed values here).
// GUI thread only.
class CUIODListCtrl : public QWidget {
    Q_OBJECT
public:
    enum ViewType : std::uint32_t { kIcon = 0, kReport = 1, kSmallIcon = 2, kList = 3 };
    enum ExStyle : std::uint32_t {
        kGridLines = 0x1,
        kCheckBoxes = 0x4,
        kHotTracking = 0x8,
        kColumnOrdering = 0x10,
        kFullRowSelect = 0x20,
    };
    // Menu commands (the action's data).
    enum Command : int {
        kCmdLargeIcons = 42771,
        kCmdSmallIcons = 42772,
        kCmdDetails = 42773,
        kCmdList = 42774,
        kCmdGridLines = 42775,
        kCmdCheckBoxes = 42777,
        kCmdColumnOrdering = 42778,
        kCmdFullRowSelection = 42779,
        kCmdHotTracking = 42780,
        kCmdColumnSizing = 42781,
        kCmdHeaderDelete = 42782,
        kCmdHeaderRename = 42783,
        kCmdResetHeader = 42784,
        kCmdRename = 42786,
    };
    static constexpr int kMaxTipLength = 511;

    explicit CUIODListCtrl(QWidget* parent = nullptr, bool dragAndDrop = true);
    ~CUIODListCtrl() override;

    // Sets up the columns from headings joined by "|" (an empty string gives none), the
    // icons and, when a name is given, the profile section of the list; loads and applies
    // the stored layout. With the same headings as now it changes nothing. Returns the
    // column count.
    int InitListCtrl(std::string_view headings, std::optional<std::string_view> listName = std::nullopt);
    int InitListCtrl(const std::vector<QIcon>& icons, std::string_view headings,
                     std::optional<std::string_view> listName = std::nullopt);
    // Saves under the current name, then switches to the new one.
    void SetProfileName(std::string_view listName);

    // The column with this heading (a whole heading, case-insensitive), added at the end
    // when there is none. -1 for a heading with "|", which would split it.
    int AddColumn(std::string_view heading);
    int AddIcon(const QIcon& icon, int resourceId = 0);

    int AddItem(std::uintptr_t userData, int image = -1);
    int AddTextItem(int image = -1);
    // Stores the text of a text row (types 3 and 7 grouped in thousands, 4 and 8 as a
    // duration) and makes `type` the column's type; 1 when the cell held text before.
    int SetItemText(int row, int column, std::string_view text, int type = 0);
    int SetItemText(int row, int column, int value, int type = 0);
    int SetItemText(int row, int column, double value, int type = 0);
    int SetItemText(int row, int column, const QDateTime& value, int type = 9);
    std::string GetItemText(int row, int column) const;
    void SetItemNote(int row, std::string_view note);
    void SetItemImage(int row, int image);
    void SetItemState(int row, bool cut, int stateImage = 0, int overlay = 0);
    // The images that overlay numbers 1, 2, ... of SetItemState draw over a row's icon.
    void SetOverlayImages(std::vector<QIcon> images);
    std::uintptr_t GetItemUserData(int row) const;
    void SetItemUserData(int row, std::uintptr_t data);
    void SetCellTextColor(int row, int column, const QColor& colour);
    void ResetCellTextColor(int row, int column);
    void SetCellValue(int row, int column, std::uint32_t value);

    virtual void SetRowFont(int row, const QFont& font);
    virtual void SetRowBold(int row, bool bold);
    virtual void SetCellFont(int row, int column, const QFont& font);
    virtual void SetCellBold(int row, int column, bool bold);
    virtual void SetColumnFormat(int column, Qt::Alignment alignment);

    bool DeleteItem(int row);
    void DeleteAllItems();
    void SelectItem(int row);
    std::vector<int> SelectedRows() const;
    int RowCount() const { return model_->rowCount(); }
    int ColumnCount() const { return model_->columnCount(); }
    CUIListCtrlData* Record(int row) const { return model_->Record(row); }

    void SetViewType(std::uint32_t type);
    std::uint32_t ViewType() const { return viewType_; }
    void SetExStyleBit(std::uint32_t bit, bool on);
    std::uint32_t ExStyle() const { return style_; }
    void SetRowSelection(bool on);
    void SetColumnSizing(bool on);
    bool ColumnSizing() const { return columnSizing_; }
    void EnableToolTips(bool on) { toolTips_ = on; }
    void SetLabelEditing(bool allowed, bool editLabelsStyle);
    void SetItemMenus(QMenu* itemMenu, QMenu* multiItemMenu);
    // Text shown in an empty list (none by default).
    void SetEmptyText(const QString& text);

    // Sorting by a column click: the same column toggles the direction, another sorts
    // ascending.
    void OnColumnClick(int column);
    void Sort();
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }
    int ColumnType(int column) const;

    void SaveState();
    void LoadState();
    ListLayout CurrentLayout() const;
    // The layout in an archive (ListLayout.h); loading sets up the archived columns.
    void StoreLayout(archive::Writer& writer) const;
    bool LoadLayout(archive::Reader& reader);
    const std::vector<int>& RememberedWidths() const { return widths_; }
    const std::string& Headings() const { return headings_; }

    // The row under a point in the list's own coordinates, with its column in report view:
    // -2 on the header, -1 for none.
    int HitTestEx(QPoint point, int* column) const;
    // Report view only: the row and cell under a point of the report view's viewport; -1 none.
    int CellFromPoint(QPoint point, QRect* cell, int* column) const;
    bool EditCell(int row, int column);
    // The tip for a cell: its text cut to kMaxTipLength characters; empty when the text fits.
    QString ToolTipText(int row, int column) const;

    void ShowContextMenu(int row, int column, QPoint globalPos);
    std::unique_ptr<QMenu> CreateViewMenu();
    std::unique_ptr<QMenu> CreateHeaderMenu(int column);
    void OnCommand(int command);

    // Builds the data of a drag of the selected rows (fresh each time).
    std::unique_ptr<QMimeData> MakeDragData(const std::vector<int>& rows, bool rightButton) const;
    void StartDrag(bool rightButton);
    std::uint32_t OnDragOver(CDD_OleDropTargetInfo& info);

    QTableView* ReportView() const { return table_; }
    QListView* IconView() const { return icons_; }
    QAbstractItemView* CurrentView() const;
    CODHeaderCtrl* Header() const { return header_; }
    CUIListModel* Model() const { return model_; }

    // Hooks.
    virtual void OnBeforeFill() {}
    virtual std::intptr_t NotifyParent(std::intptr_t wParam, std::intptr_t lParam);
    virtual std::string OnGetDispInfo(int row, int column) const;
    virtual bool OnDblClick(int) { return false; }
    virtual bool OnReturn(int) { return false; }
    virtual bool OnSelChanged(int) { return false; }
    virtual bool CanDeleteItem(int) { return false; }
    virtual void OnProperties(int) {}
    virtual void OnRefresh() {}
    virtual void OnBackspace(int) {}
    virtual bool CanRenameItem(int, int, const std::string&) { return false; }
    virtual void OnDeleteAllItems() {}
    virtual void OnDropFile(int, const std::string&) {}
    virtual bool OnDrop(CDD_OleDropTargetInfo&) { return false; }
    virtual bool OnDragOverHook(CDD_OleDropTargetInfo&) { return false; }
    virtual bool OnDragEnter(CDD_OleDropTargetInfo&) { return false; }
    virtual bool OnDragLeave(CDD_OleDropTargetInfo&) { return false; }
    virtual std::uint32_t GetDragEffects(const std::vector<int>&, QMimeData&) { return 1; }
    virtual bool ShowItemMenu(int row, int column, QPoint globalPos);
    virtual std::unique_ptr<CUIListCtrlData> CreateRowData(std::uintptr_t userData, int row);
    // Orders two rows for the sort record: negative, zero or positive. The default compares
    // the cells' texts by the column type (CompareCells), text in the user's collation
    // without regard to case.
    using RowCompare =
        std::function<int(const CUIListCtrlData&, const CUIListCtrlData&, const CUIODListCtrlSortInfo&)>;
    virtual RowCompare GetCompareFunction() const;

protected:
    // Shows a popup menu at a screen point and waits for it to close.
    virtual void TrackPopup(QMenu& menu, QPoint globalPos);
    // Runs the drag with the data and the allowed effects.
    virtual void RunDrag(std::unique_ptr<QMimeData> data, std::uint32_t effects);
    virtual void OnEndLabelEdit(int row, int column, const std::optional<QString>& text);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpView(QAbstractItemView* view);
    void ApplyLayout();
    void ApplyViewType();
    void ApplyColumnOrderAndWidths();
    bool HandleKey(QKeyEvent* key);
    void HandleKeyMessage(int type);
    void DeleteSelected();
    bool RelayDrag(ListMessage message, CDD_OleDropTargetInfo& info);
    bool HandleViewportEvent(QWidget* viewport, QEvent* event);
    bool HandleToolTip(QWidget* viewport, QHelpEvent* help);
    void OnHeaderContextMenu(QPoint point);
    void OnSectionResized(int column, int oldSize, int newSize);
    void ReplaceHeading(int column, const QString& heading);
    void EditHeader(int column);
    int FirstSelectedRow() const;
    int RowAt(QPoint viewportPoint) const;
    settings::Key ProfileKey() const;
    void UpdateEmptyText();

    CUIListModel* model_;
    QStackedWidget* stack_;
    QTableView* table_;
    QListView* icons_;
    CODHeaderCtrl* header_;
    CListItemDelegate* delegate_;

    std::string section_;  // list name; empty: no persistence
    std::string headings_;
    std::vector<int> widths_;
    std::vector<int> order_;
    std::vector<int> types_;
    std::uint32_t style_ = 0x421;
    std::uint32_t viewType_ = kReport;
    bool rowSelection_ = false;
    bool columnSizing_ = true;
    bool sortAscending_ = true;
    int sortColumn_ = 0;
    bool toolTips_ = false;
    bool dragAndDrop_;
    bool acceptFiles_ = true;
    bool labelEditing_ = true;
    bool editLabelsStyle_ = false;
    bool applying_ = false;
    int headerMenuColumn_ = -1;
    QPoint viewMenuPoint_;
    QPointer<QMenu> itemMenu_;
    QPointer<QMenu> multiItemMenu_;
    QString emptyText_;
    std::vector<QLabel*> emptyLabels_;
    std::vector<Qt::Alignment> alignments_;
    QPoint pressPoint_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    int dragOverRow_ = -1;
};

}  // namespace brisquel::controls
