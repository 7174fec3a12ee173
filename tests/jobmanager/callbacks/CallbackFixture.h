#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "tests/jobmanager/callbacks/RecordingUi.h"
#include "tests/jobmanager/run/RunFakes.h"

namespace brisquel::jobmanager::test {

// The callbacks over the fake device library and a recording main dialog; the test's
// thread plays both the library's thread and the GUI thread (it pumps the posted tasks).
class CallbackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake);
        ASSERT_TRUE(dll->IsLoaded()) << dll->LoadError();
    }

    CallbackOptions Options() {
        CallbackOptions options;
        options.unitModel = "Corbelwind 388K";
        options.dataFolder = "/usr/share/brisquel";
        return options;
    }

    // The records, called as the library calls them.
    std::uint32_t Robot(std::int32_t device, std::uint32_t kind, std::uint32_t code = 0,
                        std::uint32_t value = 0, std::uintptr_t context = 0) {
        return callbacks->RobotRecord().Call(device, kind, code, value, context, 0xDEAD);
    }
    std::uint32_t Startup(std::uint32_t kind, std::uint32_t code = 0, std::uint32_t value = 0) {
        return callbacks->StartupRecord().Call(0, kind, code, value, 0, 0xDEAD);
    }
    std::uint32_t Disc(std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code = 0,
                       std::uint32_t value = 0, std::uintptr_t context = 0) {
        return callbacks->DiscRecord().Call(device, burner, kind, code, value, context, 0xDEAD);
    }

    FakeControl fake;
    std::unique_ptr<CRondelineDLL> dll = std::make_unique<CRondelineDLL>(FAKE_DEVICE_LIB);
    RecordingUi ui;
    RunFlags flags;
    MapSettings settings;
    ManualClock clock;
    std::unique_ptr<DeviceCallbacks> callbacks =
        std::make_unique<DeviceCallbacks>(*dll, ui, flags, settings, clock, Options());
};

}  // namespace brisquel::jobmanager::test
