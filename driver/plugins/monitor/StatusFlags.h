#pragma once

#include <cstdint>
#include <span>

namespace brisquel::monitor {

// What a buffer of status bytes says, as a set of these bits.
inline constexpr std::uint32_t BIDI_READY = 0x001;
inline constexpr std::uint32_t BIDI_PAPER_JAM = 0x002;
inline constexpr std::uint32_t BIDI_PAPER_OUT = 0x004;
inline constexpr std::uint32_t BIDI_CANCEL_JOB = 0x008;
inline constexpr std::uint32_t BIDI_JOB_DONE = 0x010;
inline constexpr std::uint32_t BIDI_JOB_ACTIVE = 0x020;
inline constexpr std::uint32_t BIDI_STOPPED = 0x040;
inline constexpr std::uint32_t BIDI_ABORT = 0x080;
inline constexpr std::uint32_t BIDI_FAILURE = 0x100;

// Byte 18 of a ready report reads 3 while the printer is cancelling a job.
inline constexpr std::size_t kCancellingByte = 18;
inline constexpr std::uint8_t kCancelling = 3;

// The flags of every candidate packet in `buffer`, ORed. Each A5 before the buffer's last
// byte starts a candidate, wherever it stands (a start byte inside another packet's data
// counts as well); its declared size is length + 3. Offsets are from the candidate's first
// byte, except that the ready test reads byte 18 of the buffer itself: with the cancel dialog
// open, a ready report whose byte 18 is not 3 is not "ready". A test that would read past the
// end of the buffer fails.
std::uint32_t ParseStatusFlags(std::span<const std::uint8_t> buffer, bool cancelDialogOpen);

}  // namespace brisquel::monitor
