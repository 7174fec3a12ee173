#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devicectl/exports/BurnerResultText.h"

namespace rondelinectrl {

// Why a printing run ended before its first disc because its unit's printer could not be held
// for it (CPrinterData): every label of the run would have printed on whatever the printer
// was fed meanwhile, so no blank is burned. Sent as the value of the run's last event (disc
// kind 89, DiscEventKind::JobCompleted) where a burner's refusal of every blank goes, so that
// the caller's row says why; the event log has the line with the details.
namespace PrinterRefusal {
inline constexpr std::uint32_t HeldByAnother = 0x300000;
inline constexpr std::uint32_t NotOperator = 0x310000;
inline constexpr std::uint32_t NoAnswer = 0x320000;
}  // namespace PrinterRefusal

constexpr bool IsPrinterRefusal(std::uint32_t value) {
    return value == PrinterRefusal::HeldByAnother || value == PrinterRefusal::NotOperator ||
           value == PrinterRefusal::NoAnswer;
}

// Whether the value of kind 89 names what ended the run early (a burner's refusal of every
// blank, or the printer refused to the run).
constexpr bool IsRunRefusal(std::uint32_t value) {
    return CanRefuseEveryDisc(value) || IsPrinterRefusal(value);
}

// What the caller's row says of such a refusal.
constexpr std::string_view RunRefusalText(std::uint32_t value) {
    switch (value) {
        case PrinterRefusal::HeldByAnother:
            return "The printer is held by another run.";
        case PrinterRefusal::NotOperator:
            return "This user may not hold the printer (not an operator).";
        case PrinterRefusal::NoAnswer:
            return "The printer daemon did not answer.";
        default:
            return BurnerResultText(value);
    }
}

// What the user can do about a refusal of the printer, as a sentence for the row, the box and
// the event log; empty for a burner's refusal, whose text says it. `operatorGroup` is the
// group the printer daemon makes operators of (the one it publishes, PublishedOperatorGroup
// in driver/plugins/common/OperatorGroupFile.h); empty when it makes none.
inline std::string RunRefusalAdvice(std::uint32_t value, std::string_view operatorGroup) {
    switch (value) {
        case PrinterRefusal::HeldByAnother:
            return "Press GO again when the other run has ended.";
        case PrinterRefusal::NotOperator:
            if (operatorGroup.empty())
                return "Ask an administrator to make you a trusted user of the printer daemon, then press GO "
                       "again.";
            return "Ask an administrator to add you to group " + std::string(operatorGroup) +
                   ", then press GO again.";
        case PrinterRefusal::NoAnswer:
            return "Check that the printer daemon qovaslm runs, then press GO again.";
        default:
            return {};
    }
}

}  // namespace rondelinectrl
