#pragma once

#include <cstdint>

namespace rondelinectrl {

// The robot controller's status word, as a status poll or an action's result carries it in
// its low 16 bits: the bits the library acts on, each under one name.
//
// Bits 0 and 1 select: with the cover open bit 0 asks for the eject start and bit 1 is the
// ink button; in an error wait and in the jobs' condition loops they pick the first or the
// second kind of the question; outside a unit error bit 0 is the unit's power button.
inline constexpr std::uint32_t kStatusFirstSelector = 0x0001;
inline constexpr std::uint32_t kStatusSecondSelector = 0x0002;
inline constexpr std::uint32_t kStatusDiscOnPrinterTray = 0x0008;
// With the cover open and the ink button: the request needs no answer. The idle watch starts
// no ink change while it is set.
inline constexpr std::uint32_t kStatusInkBusy = 0x0020;
// The printer holds a print job that waits for a disc.
inline constexpr std::uint32_t kStatusPrintHeld = 0x0040;
// An action runs: commands that need an idle unit are refused.
inline constexpr std::uint32_t kStatusBusy = 0x0080;
// Unit error: the action failed.
inline constexpr std::uint32_t kStatusError = 0x0100;
inline constexpr std::uint32_t kStatusDiscOnArm = 0x0200;
inline constexpr std::uint32_t kStatusCover = 0x8000;

// True for a result that carries the lost-link bit (0x80000000) in place of a status word.
constexpr bool Negative(std::uint32_t value) {
    return (value & 0x80000000u) != 0;
}

}  // namespace rondelinectrl
