#include "jobmanager/dialogs/OffsetSpin.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace brisquel::dialogs {

OffsetSpin::OffsetSpin(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), minimum_(minimum), maximum_(maximum) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setAutoRepeat(true);
    up->setObjectName("up");
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setAutoRepeat(true);
    down->setObjectName("down");
    // Beside the field and no taller: the arrows share its height, one above the other, and
    // the widget keeps that size whatever room its row has.
    const int half = std::max(buddy->sizeHint().height() / 2, 8);
    for (QToolButton* arrow : {up, down}) {
        arrow->setFixedHeight(half);
        layout->addWidget(arrow);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void OffsetSpin::Step(int delta) {
    bool ok = false;
    const int now = buddy_->text().toInt(&ok);
    buddy_->setText(QString::number(std::clamp(ok ? now + delta : minimum_, minimum_, maximum_)));
}

}  // namespace brisquel::dialogs
