#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace brisquel::jobmanager::test {

// Runs `act` on the next modal dialog of type T as soon as it is the active modal widget
// (the code under test runs it with exec()). The watcher ends with the first match.
template <class T>
void WhenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

}  // namespace brisquel::jobmanager::test
