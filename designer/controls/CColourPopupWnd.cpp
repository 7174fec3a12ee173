/*
 * Lets the user choose from a grid of colours and up to four text entries. The constructor
 * computes layout_ once, and painting, hit tests and tool tips all work from it. Mouse and keys
 * move highlighted_ through ChangeHighlight, which emits selChange as a preview. A left release, a
 * confirming or cancelling key, a close and a loss of activation all lead to EndSelection. That
 * runs once, updates the owner's fill on a confirmed choice, emits either selEndOk or selEndCancel
 * and schedules the deletion.
 */
#include "designer/controls/CColourPopupWnd.h"
#include "designer/controls/PopupKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "designer/controls/CColourPicker.h"
#include "designer/controls/CEffectDlg.h"
#include "designer/controls/PickerMessages.h"

namespace brisquel::designer {
namespace {

const QColor kFrame(50, 50, 50);
const QColor kHighlight(180, 180, 220);
const QColor kMark(200, 200, 240);
constexpr int kBox = 18;

}  // namespace

CColourPopupWnd::CColourPopupWnd(QPoint position, ColorRef initial, QWidget* owner,
                                 const QString& defaultText, const QString& customText,
                                 const QString& effectsText, const QString& clearText)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint),
      defaultText_(defaultText),
      customText_(customText),
      effectsText_(effectsText),
      clearText_(clearText),
      font_(QApplication::font("QMessageBox")),
      initial_(initial),
      current_(initial),
      owner_(owner) {
    // The object must outlive its closing, because EndSelection may still run a dialog and emit
    // the result after the window is hidden; it then calls deleteLater itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    setFont(font_);
    LayOut(position);
    // Needs the entries that LayOut has just stored, so it cannot move above that call.
    marked_ = MarkedEntry(initial_, layout_.entries);
    show();
    setFocus();
}

CColourPopupWnd::~CColourPopupWnd() = default;

void CColourPopupWnd::LayOut(QPoint position) {
    // An empty text means that its entry is left out, from the layout as well as from the
    // painting.
    PopupEntries entries{!clearText_.isEmpty(), !defaultText_.isEmpty(), !customText_.isEmpty(),
                         !effectsText_.isEmpty()};
    QSize extent(0, 0);
    const QFontMetrics metrics(font_);
    for (const QString* text : {&clearText_, &defaultText_, &customText_, &effectsText_}) {
        if (text->isEmpty()) continue;
        // A character's room on either side, so that no text runs into the popup's edge.
        const QSize size = metrics.size(Qt::TextSingleLine, *text) + QSize(2 * metrics.averageCharWidth(), 0);
        // Width and height grow separately, so the extent fits the widest and the tallest text
        // even if these are two different ones.
        extent = extent.expandedTo(size);
    }
    layout_ = LayOutColourPopup(position, extent, entries, kEdge, PopupBoxSize(kBox, kEdge));
    QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr)
        layout_.window = KeepOnScreen(layout_.window, screen->geometry(), owner_ ? owner_->height() : 0);
    setGeometry(layout_.window);
}

QString CColourPopupWnd::EntryText(int entry) const {
    switch (entry) {
        case kEntryClear:
            return clearText_;
        case kEntryDefault:
            return defaultText_;
        case kEntryCustom:
            return customText_;
        case kEntryEffects:
            return effectsText_;
        default:
            return {};
    }
}

QRect CColourPopupWnd::EntryRect(int entry) const {
    switch (entry) {
        case kEntryClear:
            return layout_.clear;
        case kEntryDefault:
            return layout_.defaultEntry;
        case kEntryCustom:
            return layout_.custom;
        case kEntryEffects:
            return layout_.effects;
        case kEntryNone:
            return {};
        default:
            // Any other value is a grid cell, counted from 0 in the order of kPopupColours.
            return layout_.CellRect(entry);
    }
}

QString CColourPopupWnd::ToolTipAt(QPoint client) const {
    const int entry = layout_.HitTest(client);
    // Relies on the text entries and kEntryNone being negative: what passes is used as an index
    // into kPopupColours.
    if (entry < 0) return {};
    return QString::fromUtf8(kPopupColours[static_cast<std::size_t>(entry)].name);
}

bool CColourPopupWnd::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = ToolTipAt(help->pos());
        // The cell's rectangle goes along so that Qt hides the tip once the pointer leaves that
        // cell.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this, layout_.CellRect(layout_.HitTest(help->pos())));
        return true;
    }
    // Hiding the window in EndSelection can itself deactivate it; ending_ keeps that event from
    // counting as a cancel.
    if (e->type() == QEvent::WindowDeactivate && !ending_) {
        EndSelection(false);
        return true;
    }
    return QWidget::event(e);
}

void CColourPopupWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font_);
    const QRect client = rect();
    // Filling with the frame colour and then again one pixel further in leaves a one-pixel
    // outline. Highlighted and marked entries are drawn the same way.
    painter.fillRect(client, kFrame);
    painter.fillRect(client.adjusted(1, 1, -1, -1), Qt::white);
    const int m = layout_.margin;
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);

    auto drawBody = [&](const QRect& body, int entry) {
        if (entry == highlighted_) {
            painter.fillRect(body, kFrame);
            painter.fillRect(body.adjusted(1, 1, -1, -1), kHighlight);
        } else {
            painter.fillRect(body, Qt::white);
        }
    };
    auto drawText = [&](const QRect& r, const QString& text) {
        painter.setPen(Qt::black);
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    };
    auto drawSeparator = [&](int top, const QRect& r) {
        // A dark line directly above a light one looks like a groove; both stop 2 * m short of the
        // sides.
        painter.fillRect(QRect(r.left() + 2 * m, top, r.width() - 4 * m, 1), shadow);
        painter.fillRect(QRect(r.left() + 2 * m, top + 1, r.width() - 4 * m, 1), light);
    };

    if (layout_.entries.clear) {
        const QRect body = layout_.clear.adjusted(0, 2 * m, 0, 0).adjusted(1, 1, -1, -1);
        drawBody(body, kEntryClear);
        drawText(body, clearText_);
    }
    if (layout_.entries.defaultEntry) {
        const QRect r = layout_.defaultEntry;
        // The two lines lie at top - 1 and top. The box below starts at top + 1, so it covers
        // neither.
        drawSeparator(r.top() - 1, r);
        const QRect body = r.adjusted(1, 1, -1, -1);
        painter.fillRect(body, kFrame);
        painter.fillRect(body.adjusted(1, 1, -1, -1),
                         highlighted_ == kEntryDefault ? kHighlight : QColor(Qt::white));
        drawText(r, defaultText_);
    }
    for (int i = 0; i < kPopupColourCount; ++i) {
        const QRect cell = layout_.CellRect(i);
        painter.fillRect(cell, Qt::white);
        // The highlight is tested first and hides the mark when both fall on the same cell.
        if (i == highlighted_) {
            painter.fillRect(cell, kFrame);
            painter.fillRect(cell.adjusted(1, 1, -1, -1), kHighlight);
        } else if (i == marked_) {
            painter.fillRect(cell, kFrame);
            painter.fillRect(cell.adjusted(1, 1, -1, -1), kMark);
        }
        const QRect swatch = cell.adjusted(m + 1, m + 1, -(m + 1), -(m + 1));
        painter.fillRect(swatch, RefToQColor(kPopupColours[static_cast<std::size_t>(i)].colour));
        painter.setPen(shadow);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
        // reduced by one to keep the outline on the swatch's outer pixels.
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
    for (int entry : {kEntryEffects, kEntryCustom}) {
        const QRect r = EntryRect(entry);
        if (EntryText(entry).isEmpty()) continue;
        drawSeparator(r.top(), r);
        // The body starts below the two separator lines.
        const QRect body = r.adjusted(0, 2 * m, 0, 0).adjusted(1, 1, -1, -1);
        drawBody(body, entry);
        drawText(body, EntryText(entry));
    }
}

void CColourPopupWnd::ChangeHighlight(int entry) {
    const int old = highlighted_;
    highlighted_ = entry;
    // Both the old and the new entry are repainted, with some room around them: the default
    // entry's separator, for one, starts a pixel above its rectangle.
    update(EntryRect(old).adjusted(-layout_.margin, -2 * layout_.margin, layout_.margin, layout_.margin));
    update(EntryRect(entry).adjusted(-layout_.margin, -2 * layout_.margin, layout_.margin, layout_.margin));
    if (entry >= 0 && entry < kPopupColourCount) {
        current_ = kPopupColours[static_cast<std::size_t>(entry)].colour;
        emit selChange(current_);
    } else if (entry == kEntryDefault) {
        current_ = kDefaultEntryColour;
        emit selChange(current_);
    } else if (entry == kEntryCustom) {
        // The custom colour is not known until EndSelection has run the chooser, so the preview
        // returns to the initial colour and current_ is left alone.
        emit selChange(initial_);
    }
}

void CColourPopupWnd::mouseMoveEvent(QMouseEvent* event) {
    const int entry = layout_.HitTest(event->position().toPoint());
    // Over a gap the last highlight stays, and moving within one entry does not emit the same
    // preview again.
    if (entry != kEntryNone && entry != highlighted_) ChangeHighlight(entry);
}

void CColourPopupWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || ending_) return;
    // A release inside the window takes the highlighted entry, even if the pointer is over a gap
    // at that moment; outside, it cancels.
    EndSelection(rect().contains(event->position().toPoint()));
}

void CColourPopupWnd::keyPressEvent(QKeyEvent* event) {
    if (ending_) return;
    const PopupKeyPress press = ClassifyPopupKey(event->key());
    switch (press.action) {
        case PopupKeyAction::Confirm:
            EndSelection(true);
            return;
        case PopupKeyAction::Cancel:
            current_ = initial_;
            EndSelection(false);
            return;
        case PopupKeyAction::Other:
            QWidget::keyPressEvent(event);
            return;
        case PopupKeyAction::Move:
            break;
    }
    const int next = NextColourEntry(press.move, highlighted_, layout_.entries);
    // A key that leads nowhere new causes no repaint and no selChange.
    if (next != highlighted_) ChangeHighlight(next);
}

void CColourPopupWnd::closeEvent(QCloseEvent* event) {
    // Qt closes a pop-up on a click outside it: that cancels the choice.
    if (!ending_) EndSelection(false);
    event->accept();
}

bool CColourPopupWnd::RunEffects(CColourPicker& picker) {
    // The parent is the picker's window and not this pop-up, which EndSelection has already
    // hidden.
    CEffectDlg dialog(picker.window());
    // The dialog works on a copy of the values, so a cancelled dialog leaves the picker's fill as
    // it was.
    dialog.values = EffectValuesFromFill(picker.fill, picker.effectPages);
    // Taken before ApplyEffectValues, which changes the fill this is read from.
    const bool heldPicture = !picker.fill.picture.isEmpty() && picker.fill.hatch == -1;
    if (!picker.EffectsDialogRunner()(dialog)) return false;
    ApplyEffectValues(picker.fill, dialog.values, heldPicture);
    return true;
}

void CColourPopupWnd::EndSelection(bool confirm) {
    if (ending_) return;
    // Set before hide() and the dialogs, since either can bring events that lead back here; a
    // second pass would report the choice twice.
    ending_ = true;
    hide();
    // Null when the owner is gone or is not a CColourPicker. The choice then still ends with a
    // signal, but there is no fill to change and the custom entry uses the system dialog.
    auto* picker = qobject_cast<CColourPicker*>(owner_.data());
    if (confirm && highlighted_ == kEntryCustom) {
        const auto chosen = picker ? picker->CustomChooser()(initial_, owner_)
                                   : CColourPicker::SystemColourDialog(initial_, owner_);
        if (chosen)
            current_ = *chosen;
        else
            confirm = false;
    }
    // Both dialogs can turn confirm to false, so they run before the fill is touched below.
    if (confirm && highlighted_ == kEntryEffects && picker != nullptr) {
        if (!RunEffects(*picker)) confirm = false;
    }
    if (confirm && picker != nullptr) {
        if (highlighted_ == kEntryClear) {
            current_ = RgbRef(255, 255, 255);
            picker->fill.fillKind = 0;
            picker->fill.fillColour = 0xFFFFFFFF;
            picker->fill.fillColour2 = 0xFFFFFFFF;
            picker->fill.picture.clear();
            picker->fill.hatch = -1;
            picker->fill.cleared = 1;
            picker->update();
        } else if (highlighted_ != kEntryEffects) {
            // A plain, default or custom colour replaces the picture and hatch the fill held. The
            // effects entry is excepted because RunEffects has just written its values.
            picker->fill.fillKind = 0;
            picker->fill.cleared = 0;
            picker->fill.picture.clear();
            picker->fill.hatch = -1;
        }
    } else if (confirm && highlighted_ == kEntryClear) {
        current_ = RgbRef(255, 255, 255);
    }
    // Takes back previews: if the choice began at red and the pointer passed over blue, current_
    // is blue here and a cancel must report red.
    if (!confirm) current_ = initial_;
    if (confirm)
        emit selEndOk(current_);
    else
        emit selEndCancel(current_);
    // A direct delete would destroy the object while one of its own event handlers is still
    // running further up the call stack.
    deleteLater();
}

}  // namespace brisquel::designer
