#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/MachinePlacement.h"

namespace brisquel::test {

class PrivateCupsd;

// The virtual unit's machine in one fresh folder, as the end-to-end runs and the demo use
// it: BRISQUEL_ROOT, HOME and the XDG folders there; sim-unit with its burners and blank
// discs; BRISQUEL_DEVICE_TREE naming its description; a private scheduler with the unit's
// queue on the language monitor's port, prepared as a new queue is (the queue's settings);
// the monitor daemon serving that port. Every process it started is stopped, by its own
// process id, when the rig goes.
//
// The variables are set in this process's environment, so that libcups and every child (the
// unit job, the designer, the tools) find the same machine.
class VirtualUnitRig {
public:
    struct Options {
        // Made when missing; should be empty. Where root's scheduler could not reach it, the
        // machine runs in a temporary folder and moves here when the rig stops (Placement()).
        std::filesystem::path folder;
        std::filesystem::path buildBin;  // the programs: sim-unit, qovaslm, qovas, rastertoqovas
        int burners = 1;
        // Several units instead of one: each entry one unit with that many burners (1 to 4),
        // in DIR/unit/unit-N with its own queue "<queue>_N" on its printer's port.
        std::vector<int> units;
        int blanks = 3;         // blank discs in the left basket (of each unit)
        unsigned actionMs = 0;  // mechanical time of each robot action
        // How the robot shows a move that takes time: "answer" (busy in its status) or
        // "silent" (no answer to polls until the move ends).
        std::string busy = "answer";
        std::string queue = "Virtual_publisher";
        // The kind of blanks the units are stocked with, as a pseudo-drive's media file names
        // it ("cd-r" for audio and mixed discs); empty: the drives' own (rewritable DVDs).
        std::string media{};
    };

    explicit VirtualUnitRig(Options options);
    ~VirtualUnitRig();
    VirtualUnitRig(const VirtualUnitRig&) = delete;
    VirtualUnitRig& operator=(const VirtualUnitRig&) = delete;

    // Starts everything; false with the reason in Error() (what did start is stopped again).
    bool Start();
    // Stops what Start started, the daemon first and the unit last. Before anything stops,
    // each unit's list of errors (a byte outside any printer packet, a move into a closed
    // tray, a disc dropped onto a disc) is read once and any it holds goes to the end check.
    void Stop();
    const std::string& Error() const { return error_; }

    // One request to the unit's control socket ("state", "fault jam 2", ...): the reply line,
    // empty when the unit did not answer.
    std::string UnitRequest(const std::string& request) const;

    // What the rig knows of each unit it serves (one entry for the single unit).
    struct UnitPorts {
        std::string serial;   // the printer's serial number
        std::string queue;    // its queue in the private scheduler
        std::string printer;  // its printer socket
        std::string control;  // its control socket
        std::vector<std::string> burners;
    };
    const std::vector<UnitPorts>& Units() const { return units_; }
    // A request to unit `index`'s control socket (0-based).
    std::string UnitRequest(std::size_t index, const std::string& request) const;

    // Where the machine runs (below, its unit and its services' logs); after Stop, where it
    // was asked to be.
    const std::filesystem::path& Folder() const { return options_.folder; }
    const MachinePlacement& Placement() const { return placement_; }
    std::filesystem::path UnitFolder() const { return options_.folder / "unit"; }
    std::filesystem::path LogFolder() const { return options_.folder / "logs"; }
    const std::string& Queue() const { return options_.queue; }
    const std::string& PrinterSocket() const { return printerSocket_; }
    const std::string& Description() const { return description_; }
    const std::vector<std::string>& BurnerFolders() const { return burners_; }
    std::string CupsServer() const;
    // The environment the rig set, as "NAME=value" lines.
    std::vector<std::string> Environment() const;
    // The process id of the rig's service `name` ("sim-unit", "qovaslm"); -1 when it does not run.
    pid_t ServicePid(const std::string& name) const;

    // Each unit's list of errors as its state gives it ("[]" when empty), one entry per unit;
    // an entry is empty when the unit did not answer.
    std::vector<std::string> UnitErrors() const;
    // Told, as the rig stops, of each unit whose list of errors is not empty: the test
    // program sets it once, so that every run ends with the lists checked.
    using EndCheck = void (*)(const std::string& unit, const std::string& errors);
    static void SetEndCheck(EndCheck check);
    // An error the test brings about on purpose (a placeholder page that prints nothing held
    // at the printer): entries that contain `text` are left out of the check at the end.
    void AcceptUnitError(std::string text) { acceptedErrors_.push_back(std::move(text)); }

private:
    // `list` (a unit's errors as its state gives them) without the accepted entries.
    std::string WithoutAccepted(const std::string& list) const;

    std::vector<std::string> acceptedErrors_;
    struct Service {
        std::string name;
        pid_t pid = -1;
    };
    bool StartService(const std::string& name, const std::vector<std::string>& argv);
    void StopService(Service& service);
    bool StartUnit();
    bool StartScheduler();
    bool StartDaemon();

    Options options_;
    MachinePlacement placement_;
    std::string error_;
    std::vector<Service> services_;
    std::unique_ptr<PrivateCupsd> cupsd_;
    std::string printerSocket_;
    std::string description_;
    std::string control_;
    std::vector<std::string> burners_;
    std::vector<std::string> environment_;
    std::vector<UnitPorts> units_;
};

}  // namespace brisquel::test
