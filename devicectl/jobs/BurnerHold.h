#pragma once

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/robot/RobotUnitServices.h"

namespace rondelinectrl {

// A unit burner as the robot link holds it while it opens the serial port: the drive object
// is released from the kit and made again afterwards when it existed.
class BurnerHold final : public HeldBurner {
public:
    explicit BurnerHold(CDVDBurnerGrabber& burner) : burner_(burner) {}

    void AddHold() override { burner_.RaiseHold(); }
    bool IsBusy() const override { return burner_.BusyFlag(); }
    void DestroyDrive() override {
        hadDrive_ = burner_.IsCreated();
        burner_.Destroy(1);
    }
    void RecreateDrive() override {
        if (hadDrive_) burner_.Create(burner_.CacheSize(), 1);
    }
    void RemoveHold() override { burner_.LowerHold(); }

private:
    CDVDBurnerGrabber& burner_;
    bool hadDrive_ = false;
};

}  // namespace rondelinectrl
