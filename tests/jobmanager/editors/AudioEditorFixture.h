#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/controls/FakeShellFolder.h"
#include "jobmanager/editors/AudioTranscodeDlg.h"
#include "jobmanager/editors/CAudioListCtrl.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/jobmanager/editors/ProjectFixture.h"
#include "tests/jobmanager/fakedevicelib/FakeDeviceControl.h"

namespace brisquel::editors::test {

// An audio or mixed editor over the fake device library and a fake Explorer namespace that
// holds the same track files as the temporary folder. The library answers from a table of
// file names (kind and converted size) and converts on threads of its own: each started
// conversion reports 100 a little later, unless conversions are held (the test reports then).
class AudioEditorBench : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        handle = dlopen(FAKE_DEVICE_LIB, RTLD_NOW | RTLD_NOLOAD);
        fake = reinterpret_cast<fakedevicelib::FakeDeviceControl* (*)()>(
            dlsym(handle, "FakeDeviceLibControl"))();
        using fakedevicelib::FakeCall;
        using fakedevicelib::FindArg;
        fake->SetHandler("dllIsAudioFileSupported", [this](const FakeCall& call) -> std::uint64_t {
            const auto it = answers.find(fs::path(*FindArg<std::string>(call)).filename().string());
            return it == answers.end() ? 0 : it->second.first;
        });
        fake->SetHandler("dllGetAudioFileSize", [this](const FakeCall& call) -> std::uint64_t {
            const auto it = answers.find(fs::path(*FindArg<std::string>(call)).filename().string());
            if (it == answers.end()) return 0;
            *static_cast<std::uint32_t*>(*FindArg<void*>(call)) = it->second.second;
            return 1;
        });
        fake->SetHandler("dllProcessAudioFile", [this](const FakeCall& call) -> std::uint64_t {
            // Called under the dialog's lock: the report comes from another thread, later.
            const std::uint64_t index = *FindArg<std::uint64_t>(call);
            const RobotCallbackRecord record = *FindArg<RobotCallbackRecord>(call);
            std::lock_guard lock(mutex);
            conversions.push_back({index, record});
            if (!holdConversions)
                threads.emplace_back([record, index] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    record.Call(0, AudioTranscodeDlg::kAudioProgress, 100, 0, index);
                });
            return 0;
        });
        space = controls::FakeShellNamespace::Create();
    }
    void TearDown() override {
        editor.reset();
        JoinLibraryThreads();
        fake->Reset();
        dlclose(handle);
    }
    void JoinLibraryThreads() {
        std::vector<std::thread> running;
        {
            std::lock_guard lock(mutex);
            running.swap(threads);
        }
        for (std::thread& thread : running) thread.join();
    }
    std::size_t Conversions() {
        std::lock_guard lock(mutex);
        return conversions.size();
    }

    // A track file on disk and in the Explorer namespace, with the library's answers.
    std::string Track(const std::string& name, int kind = 1, std::uint32_t size = 176400 * 4) {
        const fs::path path = temp / "music" / name;
        MakeFile(path, 16);
        space->AddFile(path.string(), 16);
        answers[name] = {kind, size};
        return path.string();
    }
    void RemoveTrack(const std::string& path) {
        fs::remove(path);
        space->Remove(path);
    }

    template <class Editor>
    Editor& Show(const std::string& path, std::function<void(const fs::path&)> registrar = nullptr,
                 fs::path dataFolder = {}) {
        if (!registrar) registrar = [this](const fs::path& file) { registered.push_back(file); };
        if (dataFolder.empty()) dataFolder = temp / "data";
        auto made = std::make_unique<Editor>(prompter, dataFolder, registrar, nullptr, space->Desktop());
        Editor& shown = *made;
        editor = std::move(made);
        shown.SetDevice(&library);
        shown.SetProjectPath(path);
        shown.show();
        return shown;
    }

    // Runs `step` on the transcoding dialog once it is up (from inside its modal loop); the
    // watch ends with the editor.
    void WhenTranscoding(std::function<void(AudioTranscodeDlg&)> step) {
        auto* timer = new QTimer(editor.get());
        QObject::connect(timer, &QTimer::timeout, [timer, step] {
            auto* dialog = qobject_cast<AudioTranscodeDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            timer->stop();
            timer->deleteLater();
            step(*dialog);
        });
        timer->start(5);
    }
    // Processes events until the condition holds (false after five seconds).
    static bool WaitFor(const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > 5000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // Begin, let the library finish every file, Close.
    static void CompleteTranscoding(AudioTranscodeDlg& dialog) {
        dialog.OnButton();
        EXPECT_TRUE(WaitFor([&] { return dialog.ButtonText() == QLatin1String("Close"); }));
        dialog.OnButton();
    }
    static std::string FileText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::vector<std::string> Column(const CAudioListCtrl& list, int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < list.RowCount(); ++row) texts.push_back(list.GetItemText(row, column));
        return texts;
    }

    brisquel::test::TempRoot temp;
    CRondelineDLL library{FAKE_DEVICE_LIB};
    void* handle = nullptr;
    fakedevicelib::FakeDeviceControl* fake = nullptr;
    std::map<std::string, std::pair<int, std::uint32_t>> answers;
    std::shared_ptr<controls::FakeShellNamespace> space;
    ui::ScriptedPrompter prompter;
    std::vector<fs::path> registered;
    std::unique_ptr<QDialog> editor;

    std::mutex mutex;
    struct Conversion {
        std::uint64_t index;
        RobotCallbackRecord record;
    };
    std::vector<Conversion> conversions;
    std::vector<std::thread> threads;
    bool holdConversions = false;
};

}  // namespace brisquel::editors::test
