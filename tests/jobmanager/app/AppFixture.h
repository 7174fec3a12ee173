#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QRadioButton>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/run/PanelControl.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/jobmanager/fakedevicelib/FakeDeviceControl.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {

// One loaded fake device library: its script and its log.
class FakeLibrary {
public:
    explicit FakeLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW)) {
        if (handle_) {
            auto entry = reinterpret_cast<fakedevicelib::FakeDeviceControl* (*)()>(
                dlsym(handle_, "FakeDeviceLibControl"));
            control_ = entry ? entry() : nullptr;
        }
        if (control_) control_->Reset();
    }
    ~FakeLibrary() {
        if (control_) control_->Reset();
        if (handle_) dlclose(handle_);
    }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;
    fakedevicelib::FakeDeviceControl* operator->() const { return control_; }

private:
    void* handle_;
    fakedevicelib::FakeDeviceControl* control_ = nullptr;
};

// Serves the GUI thread's events until `done` holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void PumpFor(std::chrono::milliseconds duration) {
    PumpUntil([] { return false; }, duration);
}

// The main dialog over the fake library, with scripted answers, in a temporary root.
class MainDialogFixture : public ::testing::Test {
protected:
    MainDialogFixture() { brisquel::test::EnsureQtApp(); }
    void SetUp() override {
        ASSERT_NE(fake.operator->(), nullptr);
        app.InitInstance();
    }

    std::unique_ptr<CSpindlecastDlg> Open(std::string commandLine = {}, const char* library = FAKE_DEVICE_LIB,
                                          ui::ScriptedPrompter* answers = nullptr) {
        DialogOptions options;
        options.library = library;
        options.commandLine = std::move(commandLine);
        // Without scripted answers the window asks with its own message boxes.
        options.prompter = answers != nullptr ? answers : (windowPrompter ? nullptr : &prompter);
        options.closeWait = closeWait;
        options.ejectWait = ejectWait;
        options.editors = editors;
        auto dialog = std::make_unique<CSpindlecastDlg>(app, std::move(options));
        dialog->Start();
        return dialog;
    }
    // Opens the dialog and waits until its units are there.
    std::unique_ptr<CSpindlecastDlg> OpenReady(std::string commandLine = {}) {
        auto dialog = Open(std::move(commandLine));
        EXPECT_TRUE(PumpUntil([&] { return dialog->Ready(); }));
        return dialog;
    }
    static void CloseAndWait(CSpindlecastDlg& dialog) {
        dialog.close();
        EXPECT_TRUE(PumpUntil([&] { return dialog.Closed(); }));
    }
    // One unit, found by the search, with a drive: every job type may be chosen.
    void ScriptOneUnitWithADrive() {
        fake->SetResult("dllGetFirstPrinter", 1);
        fake->SetHandler("dllGetNextPrinter", [](const fakedevicelib::FakeCall& call) -> std::uint64_t {
            *static_cast<std::int32_t*>(*fakedevicelib::FindArg<void*>(call, 1)) = 1;
            return 1;
        });
    }
    // Opens the window in queue mode and in wizard mode with all nine job types offered, and
    // calls `check` with each job type that can be chosen chosen in turn (traced by its mode
    // and the type's caption).
    void ForEveryJobTypeInEitherMode(const std::function<void(CSpindlecastDlg&)>& check) {
        ScriptOneUnitWithADrive();
        app.Profile().WriteInt("Advanced", 1);
        for (const bool queue : {true, false}) {
            app.Profile().WriteInt("Queue", queue ? 1 : 0);
            auto dialog = OpenReady();
            dialog->show();
            for (int type = 0; type < kJobTypePositions; ++type) {
                auto* radio = dialog->findChild<QRadioButton*>(QString::number(kIdFirstJobTypeRadio + type));
                if (!radio->isVisible() || !radio->isEnabled()) continue;
                SCOPED_TRACE((queue ? "queue mode, " : "wizard mode, ") + radio->text().toStdString());
                radio->click();
                QApplication::processEvents();
                check(*dialog);
            }
            CloseAndWait(*dialog);
        }
    }
    // A print-only job runs until the unit's callbacks answer "cancel".
    void ScriptEndlessPrintOnly() {
        fake->SetResult("dllResetMachine", 1);
        fake->SetHandler("dllPrintOnly", [](const fakedevicelib::FakeCall& call) -> std::uint64_t {
            const RobotCallbackRecord robot = *fakedevicelib::FindArg<RobotCallbackRecord>(call);
            while (robot.Call(0, 79, 1, 1, 0) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 0;
        });
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& call : fake->Calls()) names.push_back(call.name);
        return names;
    }

    brisquel::test::TempRoot root;
    FakeLibrary fake{FAKE_DEVICE_LIB};
    ui::ScriptedPrompter prompter;
    CSpindlecastApp app;
    std::chrono::milliseconds closeWait{30000};
    std::chrono::milliseconds ejectWait{60000};
    ProjectEditors* editors = nullptr;
    bool windowPrompter = false;
};

}  // namespace brisquel::jobmanager::test
