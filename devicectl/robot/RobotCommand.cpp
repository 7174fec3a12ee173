/*
 * Turns a command byte into its enumerator's spelling for log text, by a plain switch with a
 * fallback for values outside the enumeration.
 */
#include "devicectl/robot/RobotCommand.h"

namespace rondelinectrl {

// The result points to a string literal, so it is never null, needs no freeing and stays valid for
// the whole run.
const char* toString(RobotCommand command) {
    // The switch has no default label, which lets compilers that check enum switches warn when a
    // new enumerator lacks a case.
    switch (command) {
        case RobotCommand::ROBO_EJECTSTART:
            return "ROBO_EJECTSTART";
        case RobotCommand::ROBO_LOADSTART:
            return "ROBO_LOADSTART";
        case RobotCommand::ROBO_TRAYFINISH:
            return "ROBO_TRAYFINISH";
        case RobotCommand::ROBO_ENABLEBUZZER:
            return "ROBO_ENABLEBUZZER";
        case RobotCommand::ROBO_GETPRINTCOUNT:
            return "ROBO_GETPRINTCOUNT";
        case RobotCommand::ROBO_GETTOTALY:
            return "ROBO_GETTOTALY";
        // 0x33 is also RobotByte::VersionFirst, so that byte cast to RobotCommand comes out under
        // this name.
        case RobotCommand::ROBO_GETTOTALZ:
            return "ROBO_GETTOTALZ";
        case RobotCommand::ROBO_RESET:
            return "ROBO_RESET";
        case RobotCommand::ROBO_CHECKINK:
            return "ROBO_CHECKINK";
        case RobotCommand::ROBO_CLEARINK:
            return "ROBO_CLEARINK";
        case RobotCommand::ROBO_SETY1OFFSET:
            return "ROBO_SETY1OFFSET";
        case RobotCommand::ROBO_SETY2OFFSET:
            return "ROBO_SETY2OFFSET";
        case RobotCommand::ROBO_SETY3OFFSET:
            return "ROBO_SETY3OFFSET";
        case RobotCommand::ROBO_SETPRINTOFFSET:
            return "ROBO_SETPRINTOFFSET";
        case RobotCommand::ROBO_SETDISCOFFSET:
            return "ROBO_SETDISCOFFSET";
        case RobotCommand::ROBO_SETPICKOFFSET:
            return "ROBO_SETPICKOFFSET";
        case RobotCommand::ROBO_SETPRINTDETECT:
            return "ROBO_SETPRINTDETECT";
        case RobotCommand::ROBO_SETVALUE16:
            return "ROBO_SETVALUE16";
        case RobotCommand::ROBO_GETSETTINGS:
            return "ROBO_GETSETTINGS";
        case RobotCommand::ROBO_TESTCDDETECT:
            return "ROBO_TESTCDDETECT";
        case RobotCommand::ROBO_PARK:
            return "ROBO_PARK";
        case RobotCommand::ROBO_STARTCAL:
            return "ROBO_STARTCAL";
        case RobotCommand::ROBO_STARTCALMEDIA:
            return "ROBO_STARTCALMEDIA";
    }
    // Reached when a byte without an enumerator was cast to the type, such as 0xEF.
    return "ROBO_UNKNOWN";
}

}  // namespace rondelinectrl
