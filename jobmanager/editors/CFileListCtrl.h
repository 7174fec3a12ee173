#pragma once

#include <QPointer>
#include <QStandardItem>
#include <vector>

#include "jobmanager/editors/CFileDropListCtrl.h"

namespace brisquel::editors {

class CFileTreeCtrl;

// The project tree's companion list: the children of the folder selected in the tree, one
// row per tree item ("Filename" and "Size" with the counted bytes), and the project commands
// New Folder, Rename, Paste and Remove (menu 181). Everything it changes goes through the
// tree. Files dropped on it go to the folder selected in the tree.
//
// Emits ProjectChanged when the project changed and ProjectSelect (1 with a selected row,
// else 0) when its selection did. GUI thread only.
class CFileListCtrl : public CFileDropListCtrl {
    Q_OBJECT
public:
    explicit CFileListCtrl(QWidget* parent = nullptr);

    void SetTree(CFileTreeCtrl* tree) { tree_ = tree; }
    CFileTreeCtrl* Tree() const { return tree_; }

    void ClearItems() { items_.clear(); }
    void AddItem(QStandardItem* item) { items_.push_back(item); }
    void SetCurrentFolder(QStandardItem* folder) { current_ = folder; }
    QStandardItem* CurrentFolder() const { return current_; }
    // Rebuilds the rows from the item list.
    void Fill();
    QStandardItem* RowItem(int row) const;

    void NewFolder();
    void Remove();
    void OpenSelection();
    void GoUp();
    void Paste();
    void ClearSelection();
    void OnCommand(int command);
    void UpdateMenuItem(QAction& action) const;
    // The widths of "Filename" and "Size" for a list this wide.
    static std::pair<int, int> ColumnWidths(int width);

    bool OnDblClick(int row) override;
    bool OnReturn(int row) override;
    void OnBackspace(int row) override;
    bool ShowItemMenu(int row, int column, QPoint globalPos) override;

signals:
    void ProjectChanged();
    void ProjectSelect(int selected);

protected:
    std::unique_ptr<QMenu> LoadMenu(int menuId) override;
    void OnEndLabelEdit(int row, int column, const std::optional<QString>& text) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OpenRow(int row);

    QStandardItem* current_ = nullptr;
    QPointer<CFileTreeCtrl> tree_;
    std::vector<QStandardItem*> items_;
};

}  // namespace brisquel::editors
