/*
 * Operates the job manager's main window as a user would: it chooses units, loads queues, clicks
 * row boxes, presses GO or Stop and answers prompts, reporting each step through the
 * DrivePrompter. Run sets the order: wait for the window, load, clear rows, start the units, pump
 * events until none is busy, report the rows, close. PumpUntil is the loop beneath nearly every
 * wait; it keeps the window alive and runs the work due on each pass. Run returns 0 when all went
 * well, 1 when a row did not finish and 2 when the run could not be carried through.
 */
#include "tools/trundlebay-drive/MainWindowDriver.h"

#include <sys/resource.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <thread>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/app/DialogCallbackUi.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/run/RunFlags.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "tools/trundlebay-drive/DrivePrompter.h"

namespace brisquel::drive {
namespace {

using jobmanager::CSpindlecastDlg;
using lists::CQueueListCtrl;

// Serves the window's events until `done` holds or `limit` has passed; `each` runs between.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               const std::function<void()>& each = {}) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds without serving
    // an event or running `each`. A condition that is constantly false turns the call into a plain
    // wait that still serves events.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (each) each();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Calls back on every paint of the widget it watches.
class PaintProbe final : public QObject {
public:
    explicit PaintProbe(std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // The filter sees the event before the widget does, so the time taken here is when
        // painting begins. Returning false lets the widget paint as usual.
        if (event->type() == QEvent::Paint) onPaint_();
        return false;
    }

private:
    std::function<void()> onPaint_;
};

// The dialog's children carry their numeric id, in decimal, as object name. The result is null
// when no child of that type has the name, so callers test it.
template <class T>
T* Named(QObject& parent, int id) {
    return parent.findChild<T*>(QString::number(id));
}

}  // namespace

MainWindowDriver::MainWindowDriver(CSpindlecastDlg& dialog, DrivePrompter& prompter, DriveOptions options)
    : dialog_(dialog), prompter_(prompter), options_(std::move(options)) {
    // Several queues may go to one unit, but each unit is listed once, in order of first mention:
    // queues for units 1, 0 and 1 give 1, 0.
    for (const auto& [unit, queue] : options_.queues)
        if (std::find(units_.begin(), units_.end(), unit) == units_.end()) units_.push_back(unit);
}

MainWindowDriver::~MainWindowDriver() = default;

void MainWindowDriver::WatchRepaints() {
    for (int unit : units_) {
        CQueueListCtrl* list = dialog_.QueueList(unit);
        if (list == nullptr) continue;
        // A Status cell written: the row is to be repainted. Only the shown list paints.
        QObject::connect(
            list->model(), &QAbstractItemModel::dataChanged, list,
            [this, list](const QModelIndex& from, const QModelIndex& to) {
                // Only the first change since the last paint starts the clock. Changes at 0 and 3
                // ms that are painted together at 10 ms give one figure of 10000 microseconds.
                if (!list->isVisible() || changePending_) return;
                // The signal covers a range of columns; it counts only if the Status column lies
                // within it.
                if (from.column() > CQueueListCtrl::kStatus || to.column() < CQueueListCtrl::kStatus) return;
                changed_ = std::chrono::steady_clock::now();
                changePending_ = true;
            });
        auto probe = std::make_unique<PaintProbe>([this, list] {
            if (!changePending_ || !list->isVisible()) return;
            changePending_ = false;
            repaintMicros_.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - changed_)
                                         .count());
        });
        // An item view paints on its viewport, so a filter on the list itself would miss those
        // paints.
        list->viewport()->installEventFilter(probe.get());
        probes_.push_back(std::move(probe));
    }
}

void MainWindowDriver::CycleShownUnit() {
    const auto now = std::chrono::steady_clock::now();
    // Called on each pass of the run, but switches only when the cycle time has gone by.
    if (now - lastCycle_ < options_.latencyCycle) return;
    lastCycle_ = now;
    changePending_ = false;  // a change of the list going out of sight is never painted
    // Units 0 and 2 are shown as 0, 2, 0, 2. The modulo needs at least one unit; without units
    // Run's wait is over before its first pass, so this is not reached.
    ChooseUnit(units_[cycleIndex_++ % units_.size()]);
}

bool MainWindowDriver::ChooseUnit(int unit) {
    auto* box = Named<QComboBox>(dialog_, jobmanager::kIdActiveUnit);
    if (box == nullptr || unit < 0 || unit >= box->count()) return false;
    box->setCurrentIndex(unit);
    // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so it
    // is emitted by hand.
    emit box->activated(unit);
    QCoreApplication::processEvents();
    // The dialog's own view decides, so a switch it did not follow counts as a failure.
    return dialog_.ActiveUnit() == unit;
}

bool MainWindowDriver::LoadQueue(int unit, const std::filesystem::path& queue) {
    if (!ChooseUnit(unit)) {
        prompter_.Say("error=there is no unit " + std::to_string(unit + 1));
        return false;
    }
    // A stored 0 stands for the wizard mode. The menu action is triggered only when the stored
    // mode differs from the wanted one.
    if ((dialog_.App().Profile().ReadInt("Queue", 0) == 0) != options_.wizard) {
        const int command = options_.wizard ? jobmanager::kIdEnableWizard : jobmanager::kIdEnableQueue;
        if (auto* enable = Named<QAction>(dialog_, command)) enable->trigger();
    }
    CQueueListCtrl* list = dialog_.ActiveList();
    // Taken before the load, because the list may already hold rows from an earlier queue of the
    // same unit; only the difference is reported.
    const int before = list != nullptr ? list->GetRowCount() : 0;
    auto* open = Named<QAction>(dialog_, jobmanager::kIdOpen);
    if (list == nullptr || open == nullptr) return false;
    // Queued before the action is triggered, so that DrivePrompter::OpenFile has a path to give
    // when the dialog asks for one.
    prompter_.QueuePath(std::filesystem::absolute(queue).string());
    open->trigger();
    QCoreApplication::processEvents();
    const int rows = list->GetRowCount() - before;
    prompter_.Say("loaded=" + std::to_string(unit + 1) + ": " + queue.string() + " (" + std::to_string(rows) +
                  " rows)");
    // A file that adds no rows counts as not loaded.
    return rows > 0;
}

bool MainWindowDriver::ClickEnable(int unit, int row) {
    if (!ChooseUnit(unit)) return false;
    CQueueListCtrl* list = dialog_.ActiveList();
    if (list == nullptr || row < 0 || row >= list->GetRowCount()) return false;
    const int before = list->GetCheck(row, CQueueListCtrl::kEnable);
    // Scrolled into view first: the click needs a position inside the visible part of the
    // viewport.
    list->scrollTo(list->model()->index(row, CQueueListCtrl::kEnable));
    const QPoint at = list->visualRect(list->model()->index(row, CQueueListCtrl::kEnable)).center();
    QWidget* viewport = list->viewport();
    // The press reports the left button as held and the release reports none held, as Qt does for
    // a real click. sendEvent delivers at once, so the event can live on the stack.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &click);
    }
    QCoreApplication::processEvents();
    // Succeeds only if the box flipped, 0 to 1 or 1 to 0. The same call therefore clears a row
    // before GO and ticks it again later.
    return list->GetCheck(row, CQueueListCtrl::kEnable) == 1 - before;
}

void MainWindowDriver::TickWhenAsked() {
    std::error_code failure;
    // Acts once, when the file named by tickWhen appears. The error code overload keeps a file
    // system failure from throwing; it reads as not there yet.
    if (ticked_ || options_.untick.empty() || !std::filesystem::exists(options_.tickWhen, failure)) return;
    ticked_ = true;
    const int shown = dialog_.ActiveUnit();
    // These are the rows Run cleared before GO, so a second click ticks them again. Reported names
    // count from one: unit 0, row 2 is 1.3.
    for (const auto& [unit, row] : options_.untick) {
        const std::string name = std::to_string(unit + 1) + "." + std::to_string(row + 1);
        prompter_.Say(ClickEnable(unit, row) ? "ticked=" + name : "error=row " + name + " was not ticked");
    }
    // ClickEnable switches units, so the one shown before is brought back.
    ChooseUnit(shown);
    // Removed only after the clicks, so the file's absence tells that they have been tried.
    std::filesystem::remove(options_.tickWhen, failure);
}

bool MainWindowDriver::Running(int unit) const {
    // Set by GO, cleared once the unit's go thread has ended. A window closed for good (the
    // unit's power button closes it) has no runs and no supervisor left to ask.
    if (dialog_.Closed()) return false;
    return dialog_.Supervisor().Flags().busy[static_cast<std::size_t>(unit)].load() != 0;
}

bool MainWindowDriver::PressGo(int unit) {
    if (dialog_.Closed()) {
        prompter_.Say("error=the main window closed before GO on unit " + std::to_string(unit + 1));
        return false;
    }
    if (!ChooseUnit(unit)) return false;
    auto* go = Named<QPushButton>(dialog_, jobmanager::kIdGo);
    // The same button serves as Stop while a unit runs, so its text is checked before the click.
    if (go == nullptr || dialog_.GoButtonText() != "GO") {
        prompter_.Say("error=unit " + std::to_string(unit + 1) + " offers no GO");
        return false;
    }
    // Counted before the click, since a refusal may be recorded while click() is still running.
    const std::size_t messages = prompter_.Messages().size();
    go->click();
    // A GO refused shows its message (answered as it comes) and starts nothing.
    const bool answered = PumpUntil([&] { return Running(unit) || prompter_.Messages().size() > messages; },
                                    std::chrono::seconds(30), [&] { AnswerPrompts(); });
    // Answered but not running means that a new message came instead of a start. A wait that timed
    // out skips this block and gets a second 30 seconds below.
    if (answered && !Running(unit)) {
        if (options_.goAgainWhen.empty()) {
            prompter_.Say("refused=" + std::to_string(unit + 1));
            return false;
        }
        // Pressed again once the file is back.
        std::error_code failure;
        // No prompts are answered during this wait; only the window's events are served.
        if (!PumpUntil([&] { return std::filesystem::exists(options_.goAgainWhen, failure); },
                       options_.startTimeout)) {
            prompter_.Say("error=" + options_.goAgainWhen.string() + " did not come back");
            return false;
        }
        prompter_.Say("go-again=" + std::to_string(unit + 1));
        go->click();
    }
    if (!PumpUntil([&] { return Running(unit); }, std::chrono::seconds(30), [&] { AnswerPrompts(); })) {
        prompter_.Say("error=unit " + std::to_string(unit + 1) + " did not start its queue");
        return false;
    }
    prompter_.Say("go=" + std::to_string(unit + 1));
    return true;
}

// Runs on each pass of a wait and does nothing unless an option asks for it. It looks at the
// attention window of every possible unit, not only of those driven here.
void MainWindowDriver::AnswerPrompts() {
    const bool waitForFile = !options_.continueAttentionWhen.empty();
    if (!options_.continueAttention && !options_.cancelAttention && !waitForFile) return;
    jobmanager::DialogCallbackUi* port = dialog_.CallbackPort();
    if (port == nullptr) return;
    std::error_code failure;
    // The file holds back Cancel as well as Continue when both options are set.
    const bool mayContinue = !waitForFile || std::filesystem::exists(options_.continueAttentionWhen, failure);
    for (int unit = 0; unit < jobmanager::kMaxUnits; ++unit) {
        appshared::CMessageDlg* prompt = port->Prompt(unit, jobmanager::PromptSlot::kAttention);
        // A window may stay up for some passes after its click; those already answered are left
        // alone, so none is clicked twice.
        if (prompt == nullptr || !prompt->isVisible() || Holds(answered_, prompt) ||
            prompt->ContinuePressed())
            continue;
        // Cancel answers as the Continue below does, with its own button.
        const bool cancel = options_.cancelAttention;
        auto* proceed =
            prompt->findChild<QPushButton*>(cancel ? QStringLiteral("1057") : QStringLiteral("1059"));
        if (proceed == nullptr || !proceed->isVisible() || !proceed->isEnabled()) continue;
        if (!mayContinue) {
            // While the file is missing the window stays open and is looked at again on each pass,
            // but reported just once.
            if (!Holds(reported_, prompt)) {
                reported_.emplace_back(prompt);
                prompter_.Say("attention-shown=" + std::to_string(unit + 1) + ": " +
                              OneLine(prompt->message.toStdString()));
            }
            continue;
        }
        prompter_.Say("attention=" + std::to_string(unit + 1) + ": " +
                      OneLine(prompt->message.toStdString()) + (cancel ? " -> Cancel" : " -> Continue"));
        // Noted, and its message read, before the click, because the window may be gone once
        // click() returns.
        answered_.emplace_back(prompt);
        proceed->click();
    }
    // A window that has gone reads null: the next question's window, which may well be made
    // at the same address before this pass sees the first one go, is a new one to answer.
    const auto gone = [](const QPointer<QObject>& seen) { return seen.isNull(); };
    std::erase_if(answered_, gone);
    std::erase_if(reported_, gone);
}

// The stop window is recognised by the start of its message among all the dialog's children. Only
// the first one with a usable Cancel is clicked; false means there was none.
bool MainWindowDriver::CancelStopPrompt() {
    for (auto* prompt : dialog_.findChildren<appshared::CMessageDlg*>()) {
        if (!prompt->isVisible() || !prompt->message.startsWith(QStringLiteral("Job Stopping!"))) continue;
        auto* cancel = prompt->findChild<QPushButton*>(QStringLiteral("1057"));
        if (cancel == nullptr || !cancel->isVisible() || !cancel->isEnabled()) continue;
        cancel->click();
        return true;
    }
    return false;
}

bool MainWindowDriver::Holds(const std::vector<QPointer<QObject>>& windows, const QObject* window) {
    // An entry whose window is gone reads null and so cannot match a live window.
    return std::any_of(windows.begin(), windows.end(),
                       [window](const QPointer<QObject>& seen) { return seen.data() == window; });
}

// Every unit must have a running row at the same moment; a unit without a list counts as not
// started.
bool MainWindowDriver::AllRowsStarted() const {
    return std::all_of(units_.begin(), units_.end(), [&](int unit) {
        const CQueueListCtrl* list = dialog_.QueueList(unit);
        return list != nullptr && list->GetRunningRow() >= 0;
    });
}

void MainWindowDriver::TakeScreenshot() {
    // Set first and not cleared again, so a picture that cannot be saved is not tried on every
    // pass.
    screenshotTaken_ = true;
    const int shown = dialog_.ActiveUnit();
    std::vector<QImage> shots;
    for (int unit : units_) {
        ChooseUnit(unit);
        // The condition cannot hold, so the window gets 150 ms of events to settle after the
        // switch before it is grabbed.
        PumpUntil([] { return false; }, std::chrono::milliseconds(150));
        shots.push_back(dialog_.grab().toImage());
    }
    ChooseUnit(shown);
    // The shots stand side by side: 800 x 600 and 800 x 700 make 1600 x 700, with white below the
    // shorter one.
    int width = 0, height = 0;
    for (const QImage& shot : shots) {
        width += shot.width();
        height = std::max(height, shot.height());
    }
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    QImage whole(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    whole.fill(Qt::white);
    QPainter painter(&whole);
    int x = 0;
    for (const QImage& shot : shots) {
        painter.drawImage(x, 0, shot);
        x += shot.width();
    }
    painter.end();
    const std::string path = options_.screenshot.string();
    if (whole.save(QString::fromStdString(path)))
        prompter_.Say("screenshot=" + path);
    else
        prompter_.Say("error=cannot write the screenshot " + path);
}

int MainWindowDriver::ReportRows() {
    int code = 0;
    for (int unit : units_) {
        const CQueueListCtrl* list = dialog_.QueueList(unit);
        if (list == nullptr) continue;
        for (int row = 0; row < list->GetRowCount(); ++row) {
            const std::string status = list->GetCellText(row, CQueueListCtrl::kStatus);
            prompter_.Say("row=" + std::to_string(unit + 1) + "." + std::to_string(row + 1) + ": " +
                          list->GetCellText(row, CQueueListCtrl::kMode) + " | " +
                          list->GetCellText(row, CQueueListCtrl::kQuantity) + " | " + status);
            // Every row counts, ticked or not: a single status that does not begin with "Finished"
            // makes the code 1. Lists without rows leave it 0.
            if (!status.starts_with("Finished")) code = 1;
        }
    }
    return code;
}

void MainWindowDriver::Close() {
    if (dialog_.Closed()) return;
    dialog_.close();
    // Closing can raise prompts of its own, so they are answered while waiting.
    if (!PumpUntil([&] { return dialog_.Closed(); }, std::chrono::seconds(120), [&] { AnswerPrompts(); }))
        prompter_.Say("error=the window did not close");
}

int MainWindowDriver::RunOutsidePrint() {
    const auto asked = [&] {
        // Searches all messages kept since the start, so an offer made before this wait began is
        // found too.
        const auto messages = prompter_.Messages();
        return std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
            return text.find("external printjob") != std::string::npos;
        });
    };
    int code = 0;
    if (!PumpUntil(asked, options_.runTimeout)) {
        prompter_.Say("error=no external print was offered");
        // The option's value only selects what to wait for; the answer to the offer comes from
        // DrivePrompter::Message.
        code = 2;
    } else if (*options_.outsidePrint) {
        // The wait window of the print: shown while the unit prints, closed at its end.
        jobmanager::DialogCallbackUi* port = dialog_.CallbackPort();
        // The window may not be up on the first passes. Without this flag, its absence then would
        // pass for the end of the print.
        bool shown = false;
        bool cancelled = false;
        const bool ended = port != nullptr &&
                           PumpUntil(
                               [&] {
                                   // Looked up afresh on each pass. The wait ends on the first
                                   // pass that finds no window after an earlier one found it.
                                   bool open = false;
                                   for (int unit : units_) {
                                       appshared::CMessageDlg* prompt =
                                           port->Prompt(unit, jobmanager::PromptSlot::kExternalPrint);
                                       if (prompt == nullptr) continue;
                                       open = true;
                                       // Cancel is pressed once at most; later passes only wait
                                       // for the window to go.
                                       if (!options_.cancelOutsidePrint || cancelled || !prompt->isVisible())
                                           continue;
                                       auto* cancel = prompt->findChild<QPushButton*>(QStringLiteral("1057"));
                                       if (cancel == nullptr || !cancel->isVisible() || !cancel->isEnabled())
                                           continue;
                                       cancel->click();
                                       cancelled = true;
                                   }
                                   shown = shown || open;
                                   return shown && !open;
                               },
                               options_.runTimeout);
        prompter_.Say(!ended ? "error=the external print did not end"
                      : options_.cancelOutsidePrint
                          ? (cancelled ? "outside=cancelled" : "error=no Cancel to press")
                          : "outside=printed");
        code = ended ? 0 : 2;
    } else {
        prompter_.Say("outside=refused");
    }
    Close();
    prompter_.Say("result=" + std::to_string(code));
    return code;
}

int MainWindowDriver::Run() {
    // Nothing may be chosen or loaded until the dialog reports that it is ready.
    if (!PumpUntil([&] { return dialog_.Ready(); }, options_.startTimeout)) {
        prompter_.Say("error=the job manager did not finish starting");
        return 2;
    }
    if (auto* box = Named<QComboBox>(dialog_, jobmanager::kIdActiveUnit))
        for (int i = 0; i < box->count(); ++i) {
            prompter_.Say("unit=" + std::to_string(i + 1) + ": " + box->itemText(i).toStdString());
            // An outside print may arrive on any unit, so every unit in the box is watched. The
            // stored number counts from zero, the reported one from one.
            if (options_.outsidePrint) units_.push_back(i);
        }
    if (options_.outsidePrint) return RunOutsidePrint();
    for (const auto& [unit, queue] : options_.queues) {
        // All queues are loaded and the rows cleared before the first GO, so no unit runs while
        // the lists are still being prepared.
        if (!LoadQueue(unit, queue)) {
            prompter_.Say("error=the queue " + queue.string() + " did not load");
            Close();
            return 2;
        }
    }
    for (const auto& [unit, row] : options_.untick) {
        if (!ClickEnable(unit, row)) {
            prompter_.Say("error=row " + std::to_string(unit + 1) + "." + std::to_string(row + 1) +
                          " was not cleared");
            Close();
            return 2;
        }
    }
    // Units start one after another; earlier ones are already running while a later one is chosen
    // and started.
    for (int unit : units_) {
        if (!PressGo(unit)) {
            Close();
            return 2;
        }
    }
    const auto finished = [&] {
        return std::none_of(units_.begin(), units_.end(), [&](int unit) { return Running(unit); });
    };
    const bool measuring = options_.latencyCycle.count() > 0;
    bool stopPressed = false;
    // Attached only after the starts, so status changes made by loading are not measured.
    if (measuring) WatchRepaints();
    const bool ended = PumpUntil(finished, options_.runTimeout, [&] {
        AnswerPrompts();
        TickWhenAsked();
        if (!options_.stopWhen.empty() && !stopPressed) {
            std::error_code failure;
            if (std::filesystem::exists(options_.stopWhen, failure)) {
                // Set before the clicks, so the file triggers one round only. A unit whose button
                // does not read Stop at that moment is passed over and not tried again.
                stopPressed = true;
                for (int unit : units_) {
                    auto* stop = Named<QPushButton>(dialog_, jobmanager::kIdGo);
                    // The button belongs to the unit shown, so the unit must be chosen before the
                    // text is read; the order of the tests matters.
                    if (!ChooseUnit(unit) || stop == nullptr || dialog_.GoButtonText() != "Stop") continue;
                    // Said once the click has returned: its confirmation has been answered, so
                    // whoever reads the unit at this line reads it after a confirmed Stop.
                    stop->click();
                    prompter_.Say("stop=" + std::to_string(unit + 1));
                    if (options_.stopCancel && CancelStopPrompt())
                        prompter_.Say("stop-cancel=" + std::to_string(unit + 1));
                }
            }
        }
        if (measuring) CycleShownUnit();
        // The run is tested again because the steps above serve events, during which the last unit
        // may have ended.
        if (!options_.screenshot.empty() && !screenshotTaken_ && AllRowsStarted() && !finished())
            TakeScreenshot();
    });
    // The last row events reach the list after the go thread's end.
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    // Rows are read while the window is still open, even after a timeout, which then replaces the
    // code with 2.
    int code = ReportRows();
    if (!ended) {
        prompter_.Say("error=the run did not end in time");
        code = 2;
    }
    Close();
    for (long long micros : repaintMicros_) prompter_.Say("repaint=" + std::to_string(micros));
    if (measuring) {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // User and system time of the whole process, closing included: 2 s and 1 s with 300000 and
        // 200000 microseconds give 3.5.
        const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        prompter_.Say("cpu=" + std::to_string(seconds));
    }
    prompter_.Say("result=" + std::to_string(code));
    return code;
}

}  // namespace brisquel::drive
