#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

#include "driver/plugins/ui/PopupDialog.h"

// Drives the dialogs the way a user would, for offscreen tests: waits with the event loop
// running, and presses a button of whichever dialog is up.
namespace brisquel::driver::ui::test {

inline bool ProcessUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The dialog shown on screen with the given id (any, when 0), or nullptr.
inline PopupDialog* ShownDialog(int dialogId = 0) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<PopupDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible() && !dialog->ended() &&
            (dialogId == 0 || dialog->dialogId() == dialogId))
            return dialog;
    }
    return nullptr;
}

// Once a dialog is up, `act` runs on it (then the helper stops); polls from the event loop, so
// it works while a modal dialog is being run.
inline void WhenShown(std::function<void(PopupDialog&)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        PopupDialog* dialog = ShownDialog();
        if (dialog == nullptr) return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

inline void Press(PopupDialog& dialog, int controlId) {
    auto* button = dialog.findChild<QAbstractButton*>(QString::number(controlId));
    if (button != nullptr) button->click();
}

inline void PressWhenShown(int controlId) {
    WhenShown([controlId](PopupDialog& dialog) { Press(dialog, controlId); });
}

// Presses the button `controlId` of every maintenance or status dialog that comes up while it
// lives, and keeps their ids in order.
class DialogPresser {
public:
    explicit DialogPresser(int controlId) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, controlId] {
            PopupDialog* dialog = ShownDialog();
            if (dialog == nullptr || dialog->property("pressed").toBool()) return;
            dialog->setProperty("pressed", true);
            ids_.push_back(dialog->dialogId());
            Press(*dialog, controlId);
        });
        timer_.start();
    }
    const std::vector<int>& ids() const { return ids_; }

private:
    QTimer timer_;
    std::vector<int> ids_;
};

// Answers every message box that comes up while it lives, with `answer` (or the box's only
// button), and keeps their texts in order.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }
    const QStringList& texts() const { return texts_; }
    void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    // Answers for the next boxes, in order, before the standing one.
    void SetAnswers(std::vector<QMessageBox::StandardButton> answers) { queued_ = std::move(answers); }

private:
    void Answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) continue;
            box->setProperty("answered", true);
            texts_ << box->text();
            QMessageBox::StandardButton answer = answer_;
            if (!queued_.empty()) {
                answer = queued_.front();
                queued_.erase(queued_.begin());
            }
            QAbstractButton* button = box->button(answer);
            if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().front();
            if (button != nullptr) button->click();
        }
    }

    QTimer timer_;
    QMessageBox::StandardButton answer_;
    std::vector<QMessageBox::StandardButton> queued_;
    QStringList texts_;
};

}  // namespace brisquel::driver::ui::test
