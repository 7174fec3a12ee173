#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/controls/CUIListCtrlData.h"
#include "jobmanager/controls/CUIObjList.h"

namespace brisquel::controls {

// The rows of an owner-drawn list: one record per row (owned by a CUIObjList, with the
// user data objects that records own), the row's image and state, and the column headings. The table and the
// icon views of the list show the same model. GUI thread only.
class CUIListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Extra roles the list's delegate draws from.
    enum Role {
        NoteRole = Qt::UserRole + 1,  // QString: second text line of a text row
        CutRole,                      // bool: the row is cut (icon drawn blended)
        StateImageRole,               // int: state image, 0 none
        OverlayRole,                  // int: overlay image, 0 none
        RecordRole,                   // quintptr: the row's record
    };

    // Text of a cell whose record holds no texts (a derived list supplies it).
    using TextProvider = std::function<std::string(int row, int column)>;

    explicit CUIListModel(QObject* parent = nullptr);
    ~CUIListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetTextProvider(TextProvider provider) { textProvider_ = std::move(provider); }
    void SetImages(std::vector<QIcon> images);
    const std::vector<QIcon>& Images() const { return images_; }
    int AddImage(const QIcon& icon);

    // Appends a row; returns its index.
    int AppendRow(std::unique_ptr<CUIListCtrlData> record, int image);
    bool RemoveRow(int row);
    // Deletes every record (and what the records own).
    void RemoveAllRows();
    CUIListCtrlData* Record(int row) const;
    // The cell's text: the stored text of a text record, else the provider's.
    std::string CellText(int row, int column) const;
    void SetRowImage(int row, int image);
    void SetRowState(int row, bool cut, int stateImage, int overlay);
    void RowChanged(int row);

    void SetHeadings(const QStringList& headings);
    void AppendHeading(const QString& heading);
    const QStringList& Headings() const { return headings_; }

    // Sorts the rows with `less`, keeping equal rows in order.
    void SortRows(const std::function<bool(const CUIListCtrlData&, const CUIListCtrlData&)>& less);

private:
    // Rows in display order; the records belong to records_.
    struct Row {
        CUIListCtrlData* record = nullptr;
        int image = -1;
        bool cut = false;
        int stateImage = 0;
        int overlay = 0;
    };
    CUIObjList records_;
    std::vector<Row> rows_;
    QStringList headings_;
    std::vector<QIcon> images_;
    TextProvider textProvider_;
};

}  // namespace brisquel::controls
