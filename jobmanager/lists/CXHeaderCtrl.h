#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <vector>

namespace brisquel::lists {

// The extended list's header: draws each item itself (a picture at the left, the heading in
// blue, separators between the items) on the button face. A column's picture index says
// whether it has a header check box: 0 none, 1 unchecked, 2 checked. GUI thread only.
class CXHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kSpacing = 6;  // between an item's edges, its picture and its text

    explicit CXHeaderCtrl(QWidget* parent = nullptr);

    // The pictures: a strip of equally wide pictures side by side, `pictureWidth` each.
    void SetImageList(const QPixmap& strip, int pictureWidth);
    int PictureWidth() const { return pictureWidth_; }

    // The picture index of a column (-1 for a column out of range); setting one repaints the
    // item. False for a column out of range.
    int GetItemImage(int column) const;
    bool SetItemImage(int column, int picture);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap strip_;
    int pictureWidth_ = 0;
    std::vector<int> pictures_;
};

}  // namespace brisquel::lists
