/*
 * Runs dialogs against the real binding over a fake device library, whose answers a test scripts
 * and whose calls it reads back. The fake and the binding open the same library file, so what is
 * set through one is what the dialogs meet through the other. SetUp creates the Qt application
 * before the bridge and the binding, and TearDown shuts the bridge down. The test thread is also
 * the GUI thread, so a test has to pump events for a dialog's work to finish.
 */
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/run/RunSettings.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/jobmanager/fakedevicelib/FakeDeviceControl.h"
#include "tests/support/QtApp.h"

namespace brisquel::dialogs::test {

// The profile's "Settings" values in memory.
class MemorySettings final : public jobmanager::RunSettings {
public:
    std::int32_t ReadInt(std::string_view name, std::int32_t defaultValue) const override {
        // The lock lets a dialog's worker threads and the test use the same values.
        std::lock_guard lock(mutex_);
        const auto found = values_.find(std::string(name));
        return found == values_.end() ? defaultValue : found->second;
    }
    void WriteInt(std::string_view name, std::int32_t value) override {
        std::lock_guard lock(mutex_);
        values_[std::string(name)] = value;
    }
    // Returns a copy taken under the lock, so the caller can inspect it while writes go on.
    std::map<std::string, std::int32_t> Values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::int32_t> values_;
};

// The fake device library's script and log, as the binding loaded it.
class FakeLibrary {
public:
    // Opening a library that is already loaded gives the same instance and raises its count, so
    // this control object is the one behind the binding's calls.
    FakeLibrary() : handle_(dlopen(FAKE_DEVICE_LIB, RTLD_NOW)) {
        if (handle_) {
            auto entry = reinterpret_cast<fakedevicelib::FakeDeviceControl* (*)()>(
                dlsym(handle_, "FakeDeviceLibControl"));
            control_ = entry ? entry() : nullptr;
        }
        if (control_) control_->Reset();
    }
    ~FakeLibrary() {
        // The reset comes before dlclose, as the control object lives inside the library.
        if (control_) control_->Reset();
        if (handle_) dlclose(handle_);
    }
    fakedevicelib::FakeDeviceControl* operator->() const { return control_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& call : control_->Calls()) names.push_back(call.name);
        return names;
    }

private:
    void* handle_;
    fakedevicelib::FakeDeviceControl* control_ = nullptr;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        bridge = std::make_unique<ui::GuiBridge>();
        dll = std::make_unique<CRondelineDLL>(FAKE_DEVICE_LIB);
        // A fatal failure here makes gtest skip the test body, so no test runs against a library
        // that did not load.
        ASSERT_TRUE(dll->IsLoaded()) << dll->LoadError();
    }
    void TearDown() override { bridge->Shutdown(); }

    // Processes the GUI thread's events until `done` holds (or a time limit passes).
    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more round handles events posted while the condition was becoming true.
        QCoreApplication::processEvents();
        return true;
    }

    // Declared first and so destroyed last, after the binding, which keeps the script usable while
    // the binding closes.
    FakeLibrary fake;
    std::unique_ptr<ui::GuiBridge> bridge;
    std::unique_ptr<CRondelineDLL> dll;
    ui::ScriptedPrompter prompter;
    MemorySettings settings;
};

}  // namespace brisquel::dialogs::test
