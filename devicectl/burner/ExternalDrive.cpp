/*
 * Holds the one burner object of the external drive and turns its tray and disc state into status
 * bits, while an atomic holder number lets one unit's job at a time reserve the drive.
 */
#include "devicectl/burner/ExternalDrive.h"

#include "devicectl/exports/CallbackProtocol.h"

namespace rondelinectrl {

ExternalDrive::ExternalDrive(BurnerEnvironment environment) : frame_(lock_, kExternalDevice, 0) {
    burner_ = std::make_unique<CDVDBurnerGrabber>(std::move(environment), frame_);
    burner_->InitHandler(kExternalDevice, 0);
}

ExternalDrive::~ExternalDrive() {
    burner_.reset();
}

std::uint32_t ExternalDrive::Status() {
    if (burner_->IsBusy()) return 255;
    bool trayOpen = false, discPresent = false;
    if (!burner_->GetMediaTrayStatus(trayOpen, discPresent)) return 255;
    return (trayOpen ? 1u : 0u) | (discPresent ? 2u : 0u);
}

// When the exchange fails, compare_exchange_strong writes the present holder into none, so the
// second test recognises a repeated claim by the same device.
bool ExternalDrive::Claim(std::int32_t device) {
    std::int32_t none = -1;
    return user_.compare_exchange_strong(none, device) || none == device;
}

void ExternalDrive::Release(std::int32_t device) {
    std::int32_t held = device;
    user_.compare_exchange_strong(held, -1);
}

}  // namespace rondelinectrl
