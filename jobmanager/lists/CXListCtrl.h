#pragma once

#include <QColor>
#include <QTableView>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "jobmanager/lists/CXListModel.h"

namespace brisquel::lists {

class CXHeaderCtrl;
class CXListDelegate;

// The job manager's report list: a record per cell (text and background colour, tooltip,
// check box, progress bar) that it draws itself, odd rows shaded, a text in the empty list,
// a header with check box pictures kept in line with the column's check boxes, a context
// menu with Delete, Move Up and Move Down, and moving a row.
//
// Rows and columns are range-checked everywhere: an operation on a cell that does not exist
// changes nothing and answers false, -1 or 0. Texts are UTF-8. Derived lists override the
// hooks (AddRow, CanMoveRow, OnDeleteRow, OnToolTipText). GUI thread only: other threads
// reach the list through the program's bridge.
class CXListCtrl : public QTableView {
    Q_OBJECT
public:
    // Extended styles.
    enum ExStyle : std::uint32_t { kGridLines = 0x1, kFullRowSelect = 0x20, kInfoTip = 0x400 };
    // Commands of the context menu.
    enum Command : int { kCmdDelete = 1029, kCmdMoveUp = 32773, kCmdMoveDown = 32774 };

    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    void SetExtendedStyle(std::uint32_t style);
    std::uint32_t GetExtendedStyle() const { return exStyle_; }
    bool FullRowSelect() const { return (exStyle_ & kFullRowSelect) != 0; }
    // Without full-row selection: whether an unfocused list still shows its selected row.
    void SetShowSelectionAlways(bool on) { showSelectionAlways_ = on; }
    bool ShowSelectionAlways() const { return showSelectionAlways_; }
    // The row under a row drag, drawn as a selected row of a focused list (-1: none).
    void SetDropHighlight(int row);
    int DropHighlight() const { return dropHighlight_; }

    // Appends a column; returns its index.
    int InsertColumn(std::string_view heading, int width, Qt::Alignment alignment = Qt::AlignLeft);

    // Hooks.
    // Adds a row on the user's behalf (the toolbar's New Job); the base adds nothing: -1.
    virtual int AddRow(std::string_view text);
    // Asked by MoveRow whether the row may move to the destination; the base allows all.
    virtual bool CanMoveRow(int from, int to);
    // Asked by DeleteRow before anything is freed; false refuses. The base allows all.
    virtual bool OnDeleteRow(int row);
    // The tooltip over a cell; the base gives the cell's tooltip text.
    virtual std::string OnToolTipText(int row, int column) const;

    // Inserts a row at `row` (past the end appends); cell 0 gets the colours (invalid: the
    // list's window text and window colours). Returns the new row's index, -1 for a negative
    // row.
    int InsertRow(int row, std::string_view text, QColor textColour = {}, QColor backgroundColour = {});
    // Asks OnDeleteRow, then removes the row. False, with nothing changed, when refused or
    // out of range.
    bool DeleteRow(int row, bool redraw = true);
    void DeleteAllRows();
    int GetRowCount() const { return model_->rowCount(); }
    int GetSelectedRow() const;
    void SelectRow(int row);
    int GetColumnCount() const;

    std::uintptr_t GetRowData(int row) const;
    bool SetRowData(int row, std::uintptr_t data);

    std::string GetCellText(int row, int column) const;
    bool SetCellText(int row, int column, std::string_view text);
    // Sets the text when one is given and both colours (invalid: the list's default).
    bool SetCellTextAndColours(int row, int column, std::optional<std::string_view> text, QColor textColour,
                               QColor backgroundColour);
    bool SetCellToolTip(int row, int column, std::string_view text);

    // -1 no check box, 0 unchecked, 1 checked (-1 also out of range).
    int GetCheck(int row, int column) const;
    // Stores the state and keeps the column's header check box in line.
    bool SetCheck(int row, int column, int state);
    // The header picture of a column: 0 none, 1 unchecked, 2 checked (-1 out of range).
    int GetHeaderCheck(int column) const;
    bool SetHeaderCheck(int column, int picture);
    int CountChecked(int column) const;

    // Turns the cell into a progress bar at 0 %; an absent format shows "<percent>%".
    bool SetProgress(int row, int column, bool showText = true, std::optional<std::string_view> format = {});
    bool SetProgressText(int row, int column, std::string_view format);
    bool UpdateProgress(int row, int column, int percent);
    bool RemoveProgress(int row, int column);

    // Moves a row to the destination index (-1 or past the end: the end). Keeps the texts and
    // colours of every column, column 0's check box and the row data; tooltips, progress
    // bars and other check boxes are not carried over. Nothing happens (false) unless
    // CanMoveRow allows the move.
    bool MoveRow(int from, int to);

    void RedrawCell(int row, int column);

    // Runs a command of the context menu on the selected row.
    void OnContextCommand(int command);

    CXHeaderCtrl& Header() const { return *header_; }
    const CXListModel& Model() const { return *model_; }

    static const char* EmptyListText() { return "There are no items to show in this view."; }

signals:
    // The user toggled the check box of a cell.
    void checkboxClicked(int row, int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void SyncHeaderCheck(int column);
    void OnHeaderClicked(int column);
    QColor DefaultText() const;
    QColor DefaultBackground() const;

    CXListModel* model_;
    CXHeaderCtrl* header_;
    CXListDelegate* delegate_;
    std::uint32_t exStyle_ = 0;
    bool showSelectionAlways_ = false;
    int dropHighlight_ = -1;
};

}  // namespace brisquel::lists
