// The named commands of CHandler. Each polls the status first: a lost link ends it with its
// failure result, and so does a serial failure anywhere in the exchange. Commands for an
// idle unit refuse to start while the robot is busy (status bit 7).

#include <cstdio>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/CHandler.h"
#include "devicectl/robot/RobotStatus.h"
#include "platform/serial/CSerialException.h"

namespace rondelinectrl {

using brisquel::serial::CSerialException;

// Command only logs a missing or wrong acknowledgement, so 1 means the byte was sent to an idle
// unit, not that the unit confirmed it. A serial error other than the acknowledgement's time-out
// raises and gives 0. EjectStart works the same way.
std::int32_t CHandler::LoadStart() {
    Trace("CHandler::LoadStart");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status) || (status & kStatusBusy)) return 0;
        Command(RobotCommand::ROBO_LOADSTART);
        return 1;
    } catch (const CSerialException&) {
        return 0;
    }
}

std::int32_t CHandler::EjectStart() {
    Trace("CHandler::EjectStart");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status) || (status & kStatusBusy)) return 0;
        Command(RobotCommand::ROBO_EJECTSTART);
        return 1;
    } catch (const CSerialException&) {
        return 0;
    }
}

// A busy robot gives the same 0x80000000 as a lost link, so a caller cannot tell the two apart by
// the result. On success the result is the fresh status word polled after the command.
std::uint32_t CHandler::TrayFinish() {
    Trace("CHandler::TrayFinish");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status) || (status & kStatusBusy)) return RobotResult::LinkLost;
        Command(RobotCommand::ROBO_TRAYFINISH);
        return Poll();
    } catch (const CSerialException&) {
        return RobotResult::LinkLost;
    }
}

// A busy robot does not stop this one; only a lost link does. The state byte follows the
// acknowledgement of the command, and the result is the byte the controller answers, so a 0 may be
// that answer or a failure.
std::uint32_t CHandler::EnableBuzzer(std::uint8_t state) {
    Trace("CHandler::EnableBuzzer");
    try {
        if (Negative(Poll())) return 0;
        Command(RobotCommand::ROBO_ENABLEBUZZER);
        Send(state);
        return Receive();
    } catch (const CSerialException&) {
        return 0;
    }
}

// Reads four counter bytes and then a checksum, which is their sum modulo 256: FF 02 00 01 add up
// to 0x102, so 0x02 must follow. A mismatch is logged but the bytes are kept and the result is
// still true. False means the poll found the link lost; serial errors pass through to the caller.
bool CHandler::ReadCounter(RobotCommand command, const char* failure, std::uint8_t* bytes) {
    if (Negative(Poll())) return false;
    Command(command);
    std::uint8_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        bytes[i] = Receive();
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    }
    if (Receive() != sum) Log(failure);
    return true;
}

std::string CHandler::GetDeviceInfo() {
    Trace("CHandler::GetDeviceInfo");
    // Four bytes for each of three counters, asked one after the other; the || chain stops at the
    // first lost link and gives an empty string.
    std::uint8_t b[12] = {};
    try {
        if (!ReadCounter(RobotCommand::ROBO_GETPRINTCOUNT, "Checksum failure on PrintCount!", b) ||
            !ReadCounter(RobotCommand::ROBO_GETTOTALY, "Checksum failure on TotalY!", b + 4) ||
            !ReadCounter(RobotCommand::ROBO_GETTOTALZ, "Checksum failure on TotalZ!", b + 8))
            return {};
    } catch (const CSerialException&) {
        // A serial failure in any of the three reads also discards the counters already read, so
        // the text is all zeros rather than a mix of real and missing values.
        for (auto& byte : b) byte = 0;
    }
    // Three groups of eight hex digits, two spaces and the terminator take 27 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%2.2x%2.2x%2.2x%2.2x %2.2x%2.2x%2.2x%2.2x %2.2x%2.2x%2.2x%2.2x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11]);
    return text;
}

// The controller's answer is 0 to 255, so -1 for a lost link, a busy robot or a serial failure
// cannot be mistaken for it.
std::int32_t CHandler::CheckInk() {
    Trace("CHandler::CheckInk");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status) || (status & kStatusBusy)) return -1;
        Command(RobotCommand::ROBO_CHECKINK);
        return Receive();
    } catch (const CSerialException&) {
        return -1;
    }
}

std::int32_t CHandler::ClearInk() {
    Trace("CHandler::ClearInk");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status) || (status & kStatusBusy)) return 0;
        Command(RobotCommand::ROBO_CLEARINK);
        // A nonzero answer is only logged; the result stays 1 because the exchange itself was
        // completed.
        if (Receive() != 0) Log("Unable to clear ink alignment flag!");
        return 1;
    } catch (const CSerialException&) {
        return 0;
    }
}

std::int32_t CHandler::Calibrate(RobotCommand command) {
    // One deadline covers both the wait for an idle unit and the run itself: a unit that becomes
    // idle after 100 s leaves 200 s for the calibration. If it passes in the first loop, the
    // command is never sent.
    const std::uint64_t deadline = clock_.NowMs() + std::uint64_t{kCalibrateSeconds} * 1000;
    try {
        for (;;) {
            const std::uint32_t status = Poll();
            if (Negative(status) || clock_.NowMs() >= deadline) return 0;
            if (!(status & kStatusBusy)) break;
            Sleep(kPollPauseMs);
        }
        Command(command);
        for (;;) {
            const std::uint32_t status = Poll();
            if (Negative(status)) return 0;
            // The error bit is tested before the busy bit, so a run that stopped with an error is
            // not taken for one that finished or is still going.
            if (status & kStatusError) break;
            if (!(status & kStatusBusy)) return 1;
            // A run that never ends is ended like a failed one.
            if (clock_.NowMs() >= deadline) break;
            Sleep(kPollPauseMs);
        }
        // Reached by a unit error or the deadline. The robot is told to end the action, and the
        // last poll brings the stored status up to date; the calibration counts as failed whatever
        // that poll gives.
        Send(RobotByte::EndAction);
        ReadAck("action");
        Poll();
        return 0;
    } catch (const CSerialException&) {
        return 0;
    }
}

std::int32_t CHandler::StartCalibrate() {
    Trace("CHandler::StartCalibrate");
    return Calibrate(RobotCommand::ROBO_STARTCAL);
}

std::int32_t CHandler::StartCalibrateMedia() {
    Trace("CHandler::StartCalibrateMedia");
    return Calibrate(RobotCommand::ROBO_STARTCALMEDIA);
}

std::int32_t CHandler::Park() {
    Trace("CHandler::Park");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status) || (status & kStatusBusy)) return 0;
        Command(RobotCommand::ROBO_PARK);
        // The command alone does not complete the parking: the caller is asked first, and the
        // consent byte goes out only on a nonzero answer. Without an installed record nobody can
        // consent, so the result is 0.
        if (!HasCallback() || Report(RobotEventKind::AboutToPark) == 0) return 0;
        Send(RobotByte::ParkConsent);
        if (Receive() != RobotByte::ParkDone) return 0;
        // Unlike Poll, notify is false here, so an open cover is returned in the status instead of
        // being reported to the caller. The status does not change the result.
        GetStatus(false, false, kStatusSeconds);
        return 1;
    } catch (const CSerialException&) {
        return 0;
    }
}

std::int32_t CHandler::GetSettings(RobotSettings* settings) {
    Trace("CHandler::GetSettings");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status) || (status & kStatusBusy)) return 0;
        Command(RobotCommand::ROBO_GETSETTINGS);
        // Reads into a local copy, so a failure halfway leaves the caller's settings untouched.
        // All nine bytes are read even when the pointer is null, which leaves none on the line for
        // the next command.
        RobotSettings read;
        for (auto& byte : read.bytes) byte = Receive();
        const std::uint32_t low = Receive();
        const std::uint32_t high = Receive();
        // The low byte comes first: 0x34 then 0x12 give 0x1234.
        read.value16 = low + 256 * high;
        if (settings) *settings = read;
        return 1;
    } catch (const CSerialException&) {
        return 0;
    }
}

std::int32_t CHandler::SetSettings(const RobotSettings& settings) {
    Trace("CHandler::SetSettings");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status) || (status & kStatusBusy)) return 0;
        for (std::size_t i = 0; i < settings.bytes.size(); ++i) {
            // The seven byte settings use consecutive command codes starting at ROBO_SETY1OFFSET,
            // in the order of the array. Renumbering those enumerators or reordering
            // RobotSettings::bytes would send values to the wrong setting.
            Command(static_cast<RobotCommand>(static_cast<std::uint8_t>(RobotCommand::ROBO_SETY1OFFSET) + i));
            Send(settings.bytes[i]);
            // A link lost here leaves the settings sent so far in the controller; nothing takes
            // them back.
            if (Negative(Poll())) return 0;
        }
        Command(RobotCommand::ROBO_SETVALUE16);
        // Low byte first, as GetSettings reads it. A value of 0x12345 goes out as 0x45, 0x23 and
        // must read back as 0x2345.
        Send(static_cast<std::uint8_t>(settings.value16 & 0xFF));
        Send(static_cast<std::uint8_t>((settings.value16 >> 8) & 0xFF));
        if (Negative(Poll())) return 0;
        RobotSettings back;
        // The acknowledgements are not proof, so success rests on reading everything back.
        // GetSettings polls again and refuses a busy robot, which makes this call fail too.
        if (!GetSettings(&back)) return 0;
        // The controller keeps 16 bits of the eighth value: compare what was sent.
        return back.bytes == settings.bytes && back.value16 == (settings.value16 & 0xFFFF) ? 1 : 0;
    } catch (const CSerialException&) {
        return 0;
    }
}

// A lost link gives 0, while a busy robot or a serial failure gives -1. A reading is two bytes,
// low first, so it lies between 0 and 65535.
std::int32_t CHandler::TestCDDetect() {
    Trace("CHandler::TestCDDetect");
    try {
        const std::uint32_t status = Poll();
        if (Negative(status)) return 0;
        if (status & kStatusBusy) return -1;
        Command(RobotCommand::ROBO_TESTCDDETECT);
        const std::int32_t low = Receive();
        const std::int32_t high = Receive();
        return low + 256 * high;
    } catch (const CSerialException&) {
        return -1;
    }
}

}  // namespace rondelinectrl
