#pragma once

#include <cstdint>

namespace rondelinectrl {

// The command bytes of the robot controller that carry a name of their own; the name goes
// into the event log when the controller does not acknowledge one.
enum class RobotCommand : std::uint8_t {
    ROBO_EJECTSTART = 0x2C,
    ROBO_LOADSTART = 0x2D,
    ROBO_TRAYFINISH = 0x2E,
    ROBO_ENABLEBUZZER = 0x2F,
    ROBO_GETPRINTCOUNT = 0x31,
    ROBO_GETTOTALY = 0x32,
    ROBO_GETTOTALZ = 0x33,
    ROBO_RESET = 0x35,
    ROBO_CHECKINK = 0x37,
    ROBO_CLEARINK = 0x38,
    ROBO_SETY1OFFSET = 0x60,
    ROBO_SETY2OFFSET = 0x61,
    ROBO_SETY3OFFSET = 0x62,
    ROBO_SETPRINTOFFSET = 0x63,
    ROBO_SETDISCOFFSET = 0x64,
    ROBO_SETPICKOFFSET = 0x65,
    ROBO_SETPRINTDETECT = 0x66,
    ROBO_SETVALUE16 = 0x67,
    ROBO_GETSETTINGS = 0x68,
    ROBO_TESTCDDETECT = 0x69,
    ROBO_PARK = 0x6A,
    ROBO_STARTCAL = 0xDA,
    ROBO_STARTCALMEDIA = 0xDB,
};

// Bytes without a name of their own.
namespace RobotByte {
inline constexpr std::uint8_t Status = 0xEF;
inline constexpr std::uint8_t VersionFirst = 0x33;
inline constexpr std::uint8_t VersionSecond = 0xCC;
inline constexpr std::uint8_t InkChangePosition = 0x2A;
inline constexpr std::uint8_t Continue = 0xDD;
inline constexpr std::uint8_t Decline = 0xDC;
inline constexpr std::uint8_t StopPrint = 0xDE;
inline constexpr std::uint8_t EndAction = 0xDF;
inline constexpr std::uint8_t EndSecond = 0x19;
inline constexpr std::uint8_t EndThird = 0x1A;
inline constexpr std::uint8_t AbortLast = 0x16;
inline constexpr std::uint8_t ParkConsent = 0xAA;
inline constexpr std::uint8_t ParkDone = 0x55;
inline constexpr std::uint8_t Ack = 0xA5;
}  // namespace RobotByte

// "ROBO_LOADSTART" and so on.
const char* toString(RobotCommand command);

}  // namespace rondelinectrl
