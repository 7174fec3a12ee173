/*
 * Holds the steps behind the alignment prompt and the value form, reading from and writing to
 * PrinterSettings. The form loads the cartridge class and stored values once, on construction, and
 * later passes each text through CheckedValue, whether it comes from storage, a scroll arrow or
 * the final Accept. Accept and Cancel both end in AbandonAlignment, so the same flags are reset
 * and jobs resumed either way.
 */
#include "driver/plugins/common/AlignmentModels.h"

#include <algorithm>
#include <charconv>

#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {
namespace {

// The whole text must be an unsigned decimal number that fits 32 bits: "12" gives 12, while "",
// "-3", " 4" and "12a" give 0.
std::uint32_t ParseNumber(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

constexpr std::uint32_t kPhotoCartridge = 2;

}  // namespace

bool AbandonAlignment(const PrinterSettings& settings, bool bidi, const std::function<bool()>& resumeJobs) {
    bool ok = settings.WriteAlignNeed(0);
    // The call stands left of && so that it runs even when an earlier step failed; the result is
    // true only if each step succeeded.
    ok = settings.WriteDword(kUseDefaultValues, 0) && ok;
    if (bidi && resumeJobs) ok = resumeJobs() && ok;
    return ok;
}

AlignmentPromptModel::AlignmentPromptModel(const PrinterSettings& settings) {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    settings.ReadCartridges(&left, &right);
    continueEnabled_ = left != 0 || right != 0;
}

// Only a reference to the settings is kept, so they must outlive the form.
AlignmentFormModel::AlignmentFormModel(const PrinterSettings& settings) : settings_(settings) {
    settings_.ReadAlignValues(stored_, &cartridgeClass_);
    settings_.ReadCartridges(nullptr, &rightCartridge_);
    sectionCount_ = std::min(stored_.size(), kSections);
}

std::string AlignmentFormModel::InitialText(std::size_t section) const {
    if (section >= sectionCount_) return {};
    return std::to_string(CheckedValue(section, std::to_string(stored_[section])));
}

std::uint32_t AlignmentFormModel::CheckedValue(std::size_t section, std::string_view text) const {
    const AlignRange range = AlignValueRange(cartridgeClass_, static_cast<std::uint32_t>(section));
    return std::clamp(ParseNumber(text), range.minimum, range.maximum);
}

std::uint32_t AlignmentFormModel::Scrolled(std::size_t section, std::string_view text, bool up) const {
    std::uint32_t value = ParseNumber(text);
    if (up) {
        // At 30, up computes min(31, 30) and stays there. Down stops at 0 because the unsigned
        // value would otherwise wrap.
        value = std::min(value + 1, kScrollTop);
    } else if (value > 0) {
        --value;
    }
    return CheckedValue(section, std::to_string(value));
}

int AlignmentFormModel::ExamplePictureId(std::size_t section) const {
    const bool photo = rightCartridge_ == kPhotoCartridge;
    switch (section) {
        case 0:
            return cartridgeClass_ == 1 ? 251 : 202;
        case 1:
            return 208;
        case 2:
            // With a photo cartridge on the right, sections 2 and 3 show pictures 207 and 204,
            // which otherwise belong to sections 4 and 5.
            return photo ? 207 : 205;
        case 3:
            return photo ? 204 : 206;
        case 4:
            return photo ? 0 : 207;
        case 5:
            return photo ? 0 : 204;
        default:
            return 0;
    }
}

bool AlignmentFormModel::Accept(std::span<const std::string> texts,
                                const std::function<bool(std::span<const std::uint32_t>)>& send, bool bidi,
                                const std::function<bool()>& resumeJobs) const {
    // Sections without a text keep 0, with no range check; texts past the section count are
    // ignored.
    std::vector<std::uint32_t> values(sectionCount_, 0);
    for (std::size_t section = 0; section < sectionCount_ && section < texts.size(); ++section) {
        values[section] = CheckedValue(section, texts[section]);
    }
    bool ok = settings_.WriteAlignValues(values);
    if (send) ok = send(values) && ok;
    // Cancel comes first in the expression, so paused jobs are resumed even if storing or sending
    // failed.
    return Cancel(bidi, resumeJobs) && ok;
}

bool AlignmentFormModel::Cancel(bool bidi, const std::function<bool()>& resumeJobs) const {
    return AbandonAlignment(settings_, bidi, resumeJobs);
}

}  // namespace brisquel::driver
