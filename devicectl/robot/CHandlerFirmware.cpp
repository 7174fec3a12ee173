// The firmware update of CHandler: boot the controller's loader, download and check the
// loader utility, erase, write the program in 128-byte blocks, read it back.

#include <algorithm>
#include <cstdio>
#include <optional>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/CHandler.h"
#include "devicectl/robot/CHexFile.h"
#include "platform/serial/CSerialException.h"

namespace rondelinectrl {

using brisquel::serial::CSerialException;

namespace {

// The upper 16 bits of an error code tell its kind. A cancel has 0x40 in its top byte and a
// transfer failure has 0x00 there, which is how UpdateFirmware and VerifyFirmware tell them apart.
constexpr std::uint32_t kTransferFailure = 0x130000;
constexpr std::uint32_t kCancelCode = 0x40000000;
// Identifiers that CHexFile looks up in the firmware images: the program, and the loader utility
// for each kind of loader.
constexpr std::uint32_t kProgramImage = 16000;
constexpr std::uint32_t kUtilityP = 16001;
constexpr std::uint32_t kUtilityPlain = 16002;

// The text is cut at 127 characters. The arguments go straight to snprintf, so they must match the
// format and be plain numbers or C strings, not std::string.
template <class... Args>
std::string Format(const char* format, Args... args) {
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// A block of the program part; bytes past the image buffer read as erased.
std::array<std::uint8_t, CHandler::kBlockSize> Block(std::span<const std::uint8_t> program,
                                                     std::uint32_t index) {
    std::array<std::uint8_t, CHandler::kBlockSize> block;
    block.fill(0xFF);
    // The blocks count from the program start, not from the start of the buffer: block 1 begins at
    // 0x480.
    const std::size_t from = CHandler::kProgramStart + std::size_t{index} * CHandler::kBlockSize;
    for (std::size_t i = 0; i < block.size() && from + i < program.size(); ++i) block[i] = program[from + i];
    return block;
}

}  // namespace

std::uint32_t CHandler::BlockCount(std::uint32_t progBound) {
    // Also keeps the unsigned subtraction below from wrapping round for a bound under the program
    // start.
    if (progBound <= kProgramStart) return 0;
    const std::uint32_t bound = std::min<std::uint32_t>(progBound, CHexFile::kBufferSize);
    // Rounds up, so a partly filled last block counts: a bound of 0x480 needs one block, 0x481
    // needs two.
    return (bound - kProgramStart + kBlockSize - 1) / kBlockSize;
}

// Puts the kind in the upper half and the detail in the lower half of one code. The code must not
// be 0, since IsError takes 0 for no error and the firmware steps would then carry on.
void CHandler::DisplayError(std::uint32_t code, std::uint32_t detail, const std::string& text) {
    frame_.SetError((code & 0xFFFF0000u) | (detail & 0xFFFFu), text);
}

void CHandler::ClearError() {
    // The frame clears its error state only when a worker starts; an update on the caller's
    // thread starts from a clean state so that a failed attempt never blocks its retry.
    frame_.SetError(0, std::string());
}

std::uint32_t CHandler::UpdatePercent(std::uint32_t index, std::uint32_t count) {
    Trace("CHandler::UpdatePercent");
    // The index counts from 0, so dividing by count - 1 makes the last item 100: with five items,
    // index 2 gives 50 and index 4 gives 100. A single item, or an index at or past the count,
    // gives 100, and no items give 0. The product is taken in 64 bits so that a large index cannot
    // overflow.
    std::uint32_t percent = 100;
    if (count == 0)
        percent = 0;
    else if (index < count && count > 1)
        percent = static_cast<std::uint32_t>(std::uint64_t{index} * 100 / (count - 1));
    updatePercent_ = percent;
    // The result is 0 only when the caller answers the progress event with 0, which asks for a
    // cancel. Without a record nobody can cancel.
    if (!HasCallback()) return 1;
    return Report(RobotEventKind::Startup, StartupCode::STARTUP_UPDATEPROGRESS, percent) == 0 ? 0 : 1;
}

// Reports progress and turns a cancel into the error state, so a step only has to return; the
// caller of the step finds the cancel through IsError.
bool CHandler::Cancelled(std::uint32_t index, std::uint32_t count) {
    if (UpdatePercent(index, count) != 0) return false;
    DisplayError(kCancelCode, 0, std::string());
    return true;
}

// Every exchange starts with the loader sending kLoaderData, to which the handler answers with one
// byte: 0x02 to download the utility, 0x01 to read it back, 0x03 at the end. The order is fixed by
// these prompts. Like the other steps, it does nothing if an error is already set and reports
// failure only through the error state.
void CHandler::LoadUtil(int, std::span<const std::uint8_t> utility) {
    Trace("CHandler::LoadUtil");
    if (IsError()) return;
    try {
        if (Receive() != CLoader::kLoaderData)
            return DisplayError(kTransferFailure, 0, "Connection lost to printer: LOAD CMD\r\n");
        Send(0x02);
        if (Receive() == 0xEE) {
            for (std::uint32_t i = 0; i < kUtilitySize; ++i) {
                link_.CMDTXbyte(utility[i]);
                // Progress is reported, and a cancel noticed, every 128 bytes. That makes 15
                // reports for 1920 bytes, the last one at byte 1792 with 93 percent.
                if (i % 128 == 0 && Cancelled(i, kUtilitySize)) return;
            }
        }
        if (Receive() != CLoader::kLoaderData)
            return DisplayError(kTransferFailure, 0, "Connection lost to printer: VERIFYLOAD CMD\r\n");
        Send(0x01);
        if (Receive() == 0xCC) {
            for (std::uint32_t i = 0; i < kUtilitySize; ++i) {
                const std::uint8_t got = Receive();
                // The first differing byte ends the check. The message names its address in the
                // controller, so the first byte of the utility is shown as f780, followed by the
                // expected and the received value.
                if (got != utility[i])
                    return DisplayError(kTransferFailure, 0,
                                        Format("Connection lost to printer: VERIFYLOAD %x(%2.2x:%2.2x)\r\n",
                                               kUtilityStart + i, utility[i], got));
            }
        }
        if (Receive() != CLoader::kLoaderData)
            return DisplayError(kTransferFailure, 0, "Connection lost to printer: LOAD CMD\r\n");
        Send(0x03);
    } catch (const CSerialException& e) {
        DisplayError(kTransferFailure, 0, "Error connecting to printer:\r\n" + e.GetErrorMessage());
    }
}

// The loader answers once for each erased block, six blocks for kLoaderP and four for the other.
// The tables hold the percentage to show before each answer plus a closing 100, so they are one
// entry longer than the number of answers.
void CHandler::EraseProg(int identity) {
    Trace("CHandler::EraseProg");
    if (IsError()) return;
    static constexpr std::uint32_t kSixBlocks[] = {16, 32, 48, 64, 80, 96, 100};
    static constexpr std::uint32_t kFourBlocks[] = {20, 40, 60, 80, 100};
    const std::span<const std::uint32_t> steps = identity == CLoader::kLoaderP
                                                     ? std::span<const std::uint32_t>(kSixBlocks)
                                                     : std::span<const std::uint32_t>(kFourBlocks);
    try {
        link_.WTXbyte(0x17);
        if (Receive() != CLoader::kLoaderCommand)
            return DisplayError(kTransferFailure, 0, "Connection lost to printer: ERASE START\r\n");
        for (std::size_t k = 0; k < steps.size(); ++k) {
            if (Cancelled(steps[k], 100)) return;
            // No answer is awaited after the closing 100; waiting for one would end in a time-out.
            if (k + 1 < steps.size() && Receive() != CLoader::kLoaderCommand)
                return DisplayError(
                    kTransferFailure, 0,
                    Format("Connection lost to printer: ERASE BLOCK%u\r\n", static_cast<unsigned>(k + 1)));
        }
    } catch (const CSerialException& e) {
        DisplayError(kTransferFailure, 0, "Error connecting to printer:\r\n" + e.GetErrorMessage());
    }
}

// Relies on EraseProg having run: blocks that hold only 0xFF are not sent, as the erase has
// already left them so. VerifyProg still compares them.
void CHandler::WriteProg(int, std::span<const std::uint8_t> program, std::uint32_t bound) {
    Trace("CHandler::WriteProg");
    if (IsError()) return;
    const std::uint32_t blocks = BlockCount(bound);
    try {
        for (std::uint32_t i = 0; i < blocks; ++i) {
            const auto block = Block(program, i);
            const bool erased =
                std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0xFF; });
            if (!erased) {
                link_.WTXbyte(0x3C);
                if (Receive() != 0xCC)
                    return DisplayError(kTransferFailure, 0, "Connection lost to printer: WRITE FUNC\r\n");
                // The address sent is relative to the program start, so block 0 goes to address 0
                // although its bytes lie at 0x400 in the buffer. Block 3 is 384, or 0x180, sent as
                // 0x80 then 0x01, and the loader must echo each byte before the data starts.
                const std::uint32_t address = i * kBlockSize;
                const auto low = static_cast<std::uint8_t>(address & 0xFF);
                const auto high = static_cast<std::uint8_t>((address >> 8) & 0xFF);
                Send(low);
                if (Receive() != low)
                    return DisplayError(kTransferFailure, 0,
                                        "Connection lost to printer: WRITE ADDRESS LOW\r\n");
                Send(high);
                if (Receive() != high)
                    return DisplayError(kTransferFailure, 0,
                                        "Connection lost to printer: WRITE ADDRESS HIGH\r\n");
                for (std::uint32_t j = 0; j < kBlockSize; ++j) {
                    // The loader asks for every data byte with kLoaderCommand, so a byte is sent
                    // only after its request.
                    if (Receive() != CLoader::kLoaderCommand)
                        return DisplayError(
                            kTransferFailure, 0,
                            Format("Connection lost to printer: WRITEDATA %u\r\n", address + j));
                    Send(block[j]);
                }
            }
            // Skipped blocks count as well, so the percentage follows the position in the program,
            // not the bytes sent.
            if (Cancelled(i, blocks)) return;
        }
    } catch (const CSerialException& e) {
        DisplayError(kTransferFailure, 0, "Error connecting to printer:\r\n" + e.GetErrorMessage());
    }
}

void CHandler::VerifyProg(int, std::span<const std::uint8_t> program, std::uint32_t bound) {
    Trace("CHandler::VerifyProg");
    if (IsError()) return;
    const std::uint32_t blocks = BlockCount(bound);
    try {
        // One byte starts the whole read-back. The controller then sends the blocks one after
        // another, so nothing else is sent and every byte must be taken in order. An error gives
        // the offset from the program start: byte 5 of block 3 is 185 in hex.
        link_.WTXbyte(0x52);
        for (std::uint32_t i = 0; i < blocks; ++i) {
            const auto block = Block(program, i);
            for (std::uint32_t j = 0; j < kBlockSize; ++j) {
                if (Receive() != block[j])
                    return DisplayError(kTransferFailure, 0,
                                        Format("Error Verifying: %x\r\n", i * kBlockSize + j));
            }
            if (Cancelled(i, blocks)) return;
        }
    } catch (const CSerialException& e) {
        DisplayError(kTransferFailure, 0, "Error connecting to printer:\r\n" + e.GetErrorMessage());
    }
}

std::optional<std::uint32_t> CHandler::PrepareFirmware(std::vector<std::uint8_t>& program,
                                                       std::vector<std::uint8_t>& utility,
                                                       std::uint32_t* bound, int* identity) {
    // Filled with 0xFF so that addresses the image does not set look erased, which lets WriteProg
    // skip them.
    program.assign(CHexFile::kBufferSize, 0xFF);
    utility.assign(CHexFile::kBufferSize, 0xFF);
    if (!images_) return 0u;
    CHexFile hex(*images_, trace_);
    // The program image is read before the controller is booted into its loader, so with nothing
    // to install the unit is left alone and the result is 0.
    if (!hex.ReadFile(kProgramImage, program)) return 0u;
    *bound = hex.GetProgBound(kProgramImage);
    std::string unitName;
    try {
        *identity = link_.BootRondeline(devicePath_, &unitName, 0, 0, kReadConstantMs, 0, 0, kPulseMs,
                                        kBootAttempts, 1);
    } catch (const CSerialException&) {
        *identity = 0;
    }
    if (*identity == 0) return 0x100u;
    // The utility can be chosen only now, because it depends on which loader answered the boot.
    if (!hex.ReadFile(*identity == CLoader::kLoaderP ? kUtilityP : kUtilityPlain, utility)) return 0x200u;
    return std::nullopt;
}

// Runs the steps in a fixed order and stops at the first one that sets an error. The result names
// that step: 0x500 utility, 0x600 erase, 0x700 write, 0x800 read-back. Nothing restores the former
// program when a step after the erase fails or is cancelled.
std::uint32_t CHandler::UpdateFirmware() {
    Trace("CHandler::UpdateFirmware");
    ClearError();
    std::vector<std::uint8_t> program, utility;
    std::uint32_t bound = 1;
    int identity = 0;
    if (auto result = PrepareFirmware(program, utility, &bound, &identity)) return *result;
    if (IsError()) return 0x400;
    // A cancel can come in any step, so it replaces the step's own code by 0x900.
    auto failed = [this](std::uint32_t code) { return (GetLastError() >> 24) == 0x40 ? 0x900u : code; };
    // The utility image is loaded at its own address in a full-size buffer; this cuts out the 1920
    // bytes from 0xF780 up to 0xFEFF.
    const auto util = std::span<const std::uint8_t>(utility).subspan(kUtilityStart, kUtilitySize);
    LoadUtil(identity, util);
    if (IsError()) return failed(0x500);
    EraseProg(identity);
    if (IsError()) return failed(0x600);
    WriteProg(identity, program, bound);
    if (IsError()) return failed(0x700);
    VerifyProg(identity, program, bound);
    if (IsError()) return failed(0x800);
    return 0;
}

// Boots the loader and downloads the utility just as an update does, since the read-back needs
// them, but neither erases nor writes. A program that differs gives 0x800.
std::uint32_t CHandler::VerifyFirmware() {
    Trace("CHandler::VerifyFirmware");
    ClearError();
    std::vector<std::uint8_t> program, utility;
    std::uint32_t bound = 1;
    int identity = 0;
    if (auto result = PrepareFirmware(program, utility, &bound, &identity)) return *result;
    if (IsError()) return 0x400;
    auto failed = [this](std::uint32_t code) { return (GetLastError() >> 24) == 0x40 ? 0x900u : code; };
    LoadUtil(identity, std::span<const std::uint8_t>(utility).subspan(kUtilityStart, kUtilitySize));
    if (IsError()) return failed(0x500);
    VerifyProg(identity, program, bound);
    if (IsError()) return failed(0x800);
    return 0;
}

std::uint32_t CHandler::RunFirmwareUpdate(const RobotCallbackRecord& record) {
    Trace("CHandler::RunFirmwareUpdate");
    // Installed first because the progress events of the steps go through the frame's record. The
    // stored context is passed back in, so it does not change.
    SetCallback(record, context_.load());
    record.Call(0, RobotEventKind::Startup, StartupCode::STARTUP_START, 0, 0);
    // 0 means the program matches or there is no program image; the caller then gets no completion
    // events. Otherwise UpdateFirmware clears the error left by this check and boots the loader
    // anew.
    if (VerifyFirmware() == 0) return 0;
    const std::uint32_t result = UpdateFirmware();
    // Both closing events are sent whether or not the update worked, so only the result tells
    // success from failure.
    record.Call(0, RobotEventKind::Startup, StartupCode::STARTUP_UPDATECOMPLETE, 0, 0);
    record.Call(0, RobotEventKind::Startup, StartupCode::STARTUP_CLOSE, 0, 0);
    return result;
}

}  // namespace rondelinectrl
