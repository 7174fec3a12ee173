// The external drive's track grab, called in the loaded library as the job manager calls it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl {
namespace {

// The export hands the grab to a worker while the test thread polls for its end, so the report
// list has a mutex and the two end values are atomic.
struct Caller {
    std::mutex mutex;
    std::vector<std::pair<std::int32_t, std::uint32_t>> reports;  // device, kind
    std::atomic<bool> finished{false};
    std::atomic<std::uint32_t> result{0};

    std::uint32_t OnDisc(std::int32_t device, std::int32_t, std::uint32_t kind, std::uint32_t code,
                         std::uint32_t, std::uintptr_t context) {
        EXPECT_EQ(context, 0x77u);
        {
            std::lock_guard lock(mutex);
            reports.emplace_back(device, kind);
        }
        // The result is stored before the flag, so a test thread that sees finished as true reads
        // the final code and not the initial 0.
        if (kind == DiscEventKind::WorkerFinished) {
            result = code;
            finished = true;
            return code;
        }
        return 1;
    }
};

TEST(ExternalGrabExports, GrabRunsOnTheExternalDriveAsDeviceFive) {
    brisquel::test::TempRoot root;
    void* library =
        ::dlopen((brisquel::test::BuildDir() / "bin" / "librondelinectrl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    // The pointer type is taken from the declared export, so a change of its signature in the
    // catalogue header reaches this call at compile time, although the address is only looked up
    // at run time.
    auto grab = reinterpret_cast<decltype(dllGrabExtTracks)*>(::dlsym(library, "dllGrabExtTracks"));
    ASSERT_NE(grab, nullptr);
    Caller caller;
    const std::string folder = root.path().string() + "/";
    grab(0x77, folder.c_str(), 0, MakeDiscCallback<&Caller::OnDisc>(caller));
    // No drive was opened for the external drive: the grab stops at the tray.
    for (int i = 0; i < 500 && !caller.finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above gives up after 500 sleeps of 10 ms, about five seconds.
    ASSERT_TRUE(caller.finished);
    EXPECT_EQ(caller.result, BurnerCode::LoadFailed);
    {
        std::lock_guard lock(caller.mutex);
        // The size check must be fatal, because the next line reads the second report by index.
        ASSERT_GE(caller.reports.size(), 2u);
        EXPECT_EQ(caller.reports[1].second, DiscEventKind::WorkerBegins);
        for (const auto& [device, kind] : caller.reports) EXPECT_EQ(device, 5) << kind;
    }
    ::dlclose(library);
}

}  // namespace
}  // namespace rondelinectrl
