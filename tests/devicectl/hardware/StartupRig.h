#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/hardware/UnitStartup.h"
#include "sim/robot/RobotController.h"
#include "sim/robot/SimulatedRobotPort.h"
#include "tests/devicectl/hardware/TreeFixture.h"
#include "tools/mkrobotimage/MemoryFirmwareImages.h"
#include "tools/mkrobotimage/RobotImageWriter.h"

namespace hardwaretest {

// The models the start-up tests know.
inline constexpr const char* kUnitsText =
    "[One burner]\nprinter=USB\\VID_FFFE&PID_5101\nburners=1\ndiscovery=tree\n"
    "[Two burners]\nprinter=USB\\VID_FFFE&PID_5102\nburners=2\n"
    "[No burner]\nprinter=USB\\VID_FFFE&PID_5200\nburners=0\n"
    "[System wide]\nprinter=USB\\VID_FFFE&PID_5301\nburners=1\ndiscovery=system\n"
    "[drives]\nmodel=Virtual\n";

// A scheduler with a list of queues; it can be made unreachable.
class FakeSpooler final : public brisquel::spooler::Spooler {
public:
    std::vector<brisquel::spooler::PrinterInfo> printers;
    bool unreachable = false;

    void Add(std::string name, std::string uri) {
        brisquel::spooler::PrinterInfo info;
        info.name = std::move(name);
        info.deviceUri = std::move(uri);
        printers.push_back(std::move(info));
    }
    std::optional<brisquel::spooler::PrinterInfo> GetPrinter(std::string_view name,
                                                             std::string* error) override {
        if (!unreachable)
            for (const auto& p : printers)
                if (p.name == name) return p;
        if (error) *error = "no such printer";
        return std::nullopt;
    }
    std::optional<std::vector<brisquel::spooler::PrinterInfo>> ListPrinters(std::string* error) override {
        if (unreachable) {
            if (error) *error = "scheduler unreachable";
            return std::nullopt;
        }
        return printers;
    }
    std::optional<std::vector<brisquel::spooler::JobInfo>> ListJobs(std::string_view, std::string*) override {
        return std::vector<brisquel::spooler::JobInfo>{};
    }
    bool HoldJob(int, std::string*) override { return false; }
    bool ReleaseJob(int, std::string*) override { return false; }
    std::optional<int> SubmitRaw(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                 std::string*) override {
        return std::nullopt;
    }
};

// The start-up's callback: records every event as a name and answers through a script.
struct Caller {
    struct Event {
        std::int32_t device;
        std::uint32_t kind, code, value;
    };
    std::vector<Event> events;
    std::function<std::uint32_t(const Event&)> answer;

    std::uint32_t On(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                     std::uintptr_t context) {
        EXPECT_EQ(context, 77u);
        events.push_back({device, kind, code, value});
        return answer ? answer(events.back()) : 1;
    }
    RobotCallbackRecord Record() { return rondelinectrl::MakeRobotCallback<&Caller::On>(*this); }

    static std::string Name(const Event& e) {
        using namespace rondelinectrl::StartupCode;
        if (e.kind != rondelinectrl::RobotEventKind::Startup) return "kind " + std::to_string(e.kind);
        switch (e.code) {
            case STARTUP_START:
                return "START";
            case STARTUP_FOUNDAUTOPRINTER:
                return "FOUNDAUTOPRINTER";
            case STARTUP_FOUNDCOMPORT:
                return "FOUNDCOMPORT";
            case STARTUP_FOUNDDRIVE:
                return "FOUNDDRIVE";
            case STARTUP_UPDATEAVAILABLE:
                return "UPDATEAVAILABLE";
            case STARTUP_UPDATEPROGRESS:
                return "PROGRESS " + std::to_string(e.value);
            case STARTUP_UPDATECOMPLETE:
                return "UPDATECOMPLETE";
            case STARTUP_CLOSE:
                return "CLOSE";
            default:
                return "code " + std::to_string(e.code);
        }
    }
    // The events by name; the firmware update's own progress (events of the update, which
    // come between UPDATEAVAILABLE and UPDATECOMPLETE) is left out: `updateProgress` gets it.
    std::vector<std::string> Names(std::vector<std::uint32_t>* updateProgress = nullptr) const {
        std::vector<std::string> names;
        bool updating = false;
        for (const auto& e : events) {
            const std::string name = Name(e);
            if (name == "UPDATEAVAILABLE") updating = true;
            if (name == "UPDATECOMPLETE") updating = false;
            if (updating && name.starts_with("PROGRESS ")) {
                if (updateProgress) updateProgress->push_back(e.value);
                continue;
            }
            names.push_back(name);
        }
        return names;
    }
};

// A firmware image set the simulated controller takes: a program of 8 blocks and both loader
// utilities.
inline void FillFirmware(brisquel::tools::MemoryFirmwareImages& images) {
    using brisquel::tools::RobotImageSection;
    using brisquel::tools::SyntheticCode;
    using brisquel::tools::WriteRobotImage;
    images.images[16000] = WriteRobotImage({RobotImageSection{".text", 0x400, SyntheticCode(8 * 128, 3)}});
    images.images[16001] = WriteRobotImage({RobotImageSection{".util", 0xF780, SyntheticCode(1920, 11)}});
    images.images[16002] = WriteRobotImage({RobotImageSection{".util", 0xF780, SyntheticCode(1920, 12)}});
}

// Everything a search works on: a tree made by `nodes` (called with the number of restarts
// made so far), one simulated controller per unit index on a manual clock, a fake scheduler,
// synthetic firmware images and five unit records of its own.
struct StartupRig {
    brisquel::ManualClock clock;
    std::array<std::unique_ptr<brisquel::sim::RobotController>, 5> robots;
    std::array<brisquel::sim::SimulatedRobotPort*, 5> ports{};
    std::vector<std::string> resets;
    std::function<std::vector<DeviceNode>(std::size_t)> nodes;
    std::vector<std::string> trace;
    std::vector<std::string> log;
    std::shared_ptr<FakeSpooler> spooler = std::make_shared<FakeSpooler>();
    brisquel::tools::MemoryFirmwareImages images;
    std::function<void(std::string_view)> tracer = [this](std::string_view t) { trace.emplace_back(t); };
    rondelinectrl::CHardware hardware{[this] {
                                          return std::make_unique<ScriptedTree>(
                                              nodes ? nodes(resets.size()) : std::vector<DeviceNode>{},
                                              &resets);
                                      },
                                      tracer};
    rondelinectrl::DriveTable drives;
    std::string unitsText = kUnitsText;
    Caller caller;
    std::array<rondelinectrl::CPrinterData, 5> units;  // destroyed before the ports' controllers
    std::unique_ptr<rondelinectrl::UnitStartup> startup;

    StartupRig() {
        for (auto& robot : robots) {
            robot = std::make_unique<brisquel::sim::RobotController>(clock);
            robot->SetVersion(0x182);
        }
        FillFirmware(images);
        rondelinectrl::StartupParts parts;
        parts.hardware = &hardware;
        parts.drives = &drives;
        parts.units = &units;
        parts.loadModels = [this] { return rondelinectrl::ParseUnitModels(unitsText); };
        parts.spooler = spooler;
        parts.images = &images;
        parts.trace = tracer;
        parts.log = [this](std::string_view t) { log.emplace_back(t); };
        parts.clock = &clock;
        // The n-th unit set up talks to robots[n]: a unit left out gives its index to the next
        // one, but not its controller.
        parts.equip = [this, equipped = std::size_t{0}](std::int32_t index,
                                                        rondelinectrl::UnitSetup& setup) mutable {
            auto port = std::make_unique<brisquel::sim::SimulatedRobotPort>(*robots[equipped++], clock);
            ports[static_cast<std::size_t>(index)] = port.get();
            setup.port = std::move(port);
            setup.clock = &clock;
            setup.log = [](int, std::string_view) {};
        };
        startup = std::make_unique<rondelinectrl::UnitStartup>(std::move(parts));
    }
    ~StartupRig() {
        // The records give their parts back before the controllers and the clock go.
        for (auto& unit : units) unit.Install(-1, {});
    }

    std::uint32_t Search(std::int32_t systemWide = 0) {
        return startup->GetFirstPrinter(77, systemWide, caller.Record(), {});
    }
    std::size_t TraceCount(std::string_view line) const {
        return static_cast<std::size_t>(std::count(trace.begin(), trace.end(), line));
    }
};

}  // namespace hardwaretest
