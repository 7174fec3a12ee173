/*
 * Carries commands to a drive with the SG_IO ioctl and turns a refusal into a KitError that keeps
 * the sense data. Execute records the sense through SetSenseFailure, and FailureSenseKey later
 * reads the key back out of the stored record, so a caller can tell an illegal request from a
 * drive that is not ready.
 */
#include "platform/burnkit/MmcTransport.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/burnkit/MmcReplies.h"

namespace brisquel::burnkit {

std::int32_t SetSenseFailure(KitError& error, std::span<const std::uint8_t> command,
                             std::span<const std::uint8_t> sense) {
    return error.SetCommandFailure(mmc::SenseText(sense), command, sense);
}

int FailureSenseKey(const KitError& error) {
    if (error.exception != kExceptionCommand || !error.failure[0]) return -1;
    // Byte 18 of the record holds the sense length and the sense starts at 19. Execute captures at
    // most 32 bytes, so they end at 50, just before the status bytes it puts at 51 to 53.
    const auto sense = mmc::ParseSense(std::span(error.failure).subspan(19, error.failure[18]));
    return sense ? sense->key : -1;
}

namespace {

class SgTransport final : public MmcTransport {
public:
    // The descriptor is borrowed and not closed here, so it must stay open as long as this object
    // sends commands.
    explicit SgTransport(int fd) : fd_(fd) {}

    std::int32_t Execute(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                         DataDirection direction, std::size_t& transferred, KitError& error) override {
        transferred = 0;
        std::array<std::uint8_t, 32> sense{};
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.cmdp = const_cast<unsigned char*>(command.data());
        io.cmd_len = static_cast<unsigned char>(command.size());
        io.dxferp = buffer.data();
        io.dxfer_len = static_cast<unsigned>(buffer.size());
        io.dxfer_direction = buffer.empty()
                                 ? SG_DXFER_NONE
                                 : (direction == DataDirection::Read ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV);
        io.sbp = sense.data();
        io.mx_sb_len = static_cast<unsigned char>(sense.size());
        io.timeout = 60000;
        if (::ioctl(fd_, SG_IO, &io) < 0) {
            // Saved first, since building the message could change errno.
            const int number = errno;
            return error.Set(kExceptionSystem, std::string("SG_IO: ") + std::strerror(number),
                             static_cast<std::uint32_t>(number));
        }
        if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK) {
            KitError failure;
            SetSenseFailure(failure, command, std::span(sense.data(), io.sb_len_wr));
            failure.failure[51] = static_cast<std::uint8_t>(io.host_status);
            failure.failure[52] = static_cast<std::uint8_t>(io.status);
            failure.failure[53] = static_cast<std::uint8_t>(io.driver_status);
            error = failure;
            return kExceptionCommand;
        }
        // The residue is what did not get transferred: a 2048-byte buffer with 2000 left over
        // gives 48.
        const int resid = io.resid > 0 ? io.resid : 0;
        transferred = buffer.size() > static_cast<std::size_t>(resid) ? buffer.size() - resid : 0;
        return kExceptionNone;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<MmcTransport> MakeSgTransport(int fd) {
    return std::make_unique<SgTransport>(fd);
}

}  // namespace brisquel::burnkit
