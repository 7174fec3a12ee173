#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rondelinectrl {

// A burner of the unit whose drive the robot handler takes away from the burning kit while
// it opens the serial port (the bridge shares the USB hub with the drives).
class HeldBurner {
public:
    virtual ~HeldBurner() = default;
    virtual void AddHold() = 0;
    virtual bool IsBusy() const = 0;
    // Releases the burner's drive object from the burning kit.
    virtual void DestroyDrive() = 0;
    // Re-creates the drive object (when the burner had one) with its buffer size.
    virtual void RecreateDrive() = 0;
    virtual void RemoveHold() = 0;
};

// Finding the bridge's serial port again and restarting a USB device whose port vanished.
class DeviceRestarter {
public:
    virtual ~DeviceRestarter() = default;
    // The path of the bridge's serial port, empty when the bridge has none any more.
    virtual std::string FindDevicePath(const std::string& bridgeDeviceId) = 0;
    virtual void RestartDevice(const std::string& restartDeviceId) = 0;
};

// The robot controller's firmware images by number (16000 program, 16001 and 16002 the
// loader utilities); nothing when the image is not there.
class FirmwareImages {
public:
    virtual ~FirmwareImages() = default;
    virtual std::optional<std::vector<std::uint8_t>> Load(std::uint32_t id) = 0;
};

}  // namespace rondelinectrl
