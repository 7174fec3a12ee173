#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/plugins/common/PrinterSettings.h"

// The logic of the alignment prompt (shown before the alignment print) and of the dialog in
// which the user enters the best values from the printed sheet. Qt-free, so that the device
// library runs the same steps without windows.
namespace brisquel::driver {

inline constexpr std::string_view kUseDefaultValues = "UseDefaultValues";

// Leaving the alignment without values (the prompt's "Cancel Printing", the dialog's Cancel):
// AlignNeed = 0, UseDefaultValues = 0, and with bidi the paused jobs are resumed by
// `resumeJobs`.
bool AbandonAlignment(const PrinterSettings& settings, bool bidi, const std::function<bool()>& resumeJobs);

class AlignmentPromptModel {
public:
    explicit AlignmentPromptModel(const PrinterSettings& settings);
    // "Continue >" is disabled while both slots are empty.
    bool ContinueEnabled() const { return continueEnabled_; }

private:
    bool continueEnabled_ = false;
};

class AlignmentFormModel {
public:
    static constexpr std::size_t kSections = 6;
    // The edit boxes of sections A to F.
    static constexpr std::array<int, kSections> kEditIds = {1009, 1017, 1019, 1021, 1023, 1025};
    static constexpr std::size_t kMaxChars = 2;
    static constexpr std::uint32_t kScrollTop = 30;

    // Reads the current class and its stored values.
    explicit AlignmentFormModel(const PrinterSettings& settings);

    std::uint32_t cartridgeClass() const { return cartridgeClass_; }
    // Sections shown: the class's number of values (1 for K and CMY, 4 for CMYK).
    std::size_t SectionCount() const { return sectionCount_; }
    // The text each edit box starts with (sections past the count stay empty).
    std::string InitialText(std::size_t section) const;

    // The value of a box's text: not a number counts as 0, and a value outside the section's
    // range becomes the limit. The view writes the result back when it differs.
    std::uint32_t CheckedValue(std::size_t section, std::string_view text) const;
    // The scroll arrows: up adds 1 (not above 30), down subtracts 1 (not below 0); the range
    // check then applies.
    std::uint32_t Scrolled(std::size_t section, std::string_view text, bool up) const;

    // The example bitmap of a section (0 when the section draws none).
    int ExamplePictureId(std::size_t section) const;

    // OK: stores the checked values of all sections (which clears AlignNeed), sends them with
    // `send` (the view picks transaction or RAW packet), then leaves as Cancel does. The
    // dialog closes with 1.
    bool Accept(std::span<const std::string> texts,
                const std::function<bool(std::span<const std::uint32_t>)>& send, bool bidi,
                const std::function<bool()>& resumeJobs) const;
    // Cancel or closing: AbandonAlignment. The dialog closes with 2.
    bool Cancel(bool bidi, const std::function<bool()>& resumeJobs) const;

private:
    const PrinterSettings& settings_;
    std::uint32_t cartridgeClass_ = kClassInvalid;
    std::uint32_t rightCartridge_ = 0;
    std::size_t sectionCount_ = 0;
    std::vector<std::uint32_t> stored_;
};

}  // namespace brisquel::driver
