/*
 * Starts a detached program and either releases it at once or polls until it ends.
 */
#include "driver/plugins/ui/ProcessStart.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "platform/process/DetachedProcess.h"

namespace brisquel::driver::ui {

bool ProcessStart(const process::StartInfo& info, bool wait, process::Result* result) {
    auto child = process::DetachedProcess::Start(info, result);
    if (!child) return false;
    if (!wait) {
        child->Release();
        return true;
    }
    process::Result ended;
    // Each round gives events up to 10 ms and then sleeps 10 ms, so waiting does not spin the
    // processor.
    while (!child->Poll(&ended)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    if (result != nullptr) *result = ended;
    return true;
}

}  // namespace brisquel::driver::ui
