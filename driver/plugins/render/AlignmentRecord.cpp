/*
 * Builds a job's alignment record in two steps: LoadAlignmentBytes gathers six values and a
 * cartridge class, from the model's defaults or the stored settings, and OEMAlignmentMatch spreads
 * them over the record's bytes. The class decides which bytes are written, so the record is
 * cleared first and whatever no step writes stays 0.
 */
#include "driver/plugins/render/AlignmentRecord.h"

#include <vector>

#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {

bool LoadAlignmentBytes(const PrinterSettings& settings, bool remotePrinter, JobAlignment& alignment) {
    std::vector<std::uint32_t> values;
    std::uint32_t cls = kClassInvalid;
    if (remotePrinter) {
        // Nothing of a remote printer is known here: the model's defaults stand in.
        alignment.cartLeft = kDefaultLeftCartridge;
        alignment.cartRight = kDefaultRightCartridge;
        cls = CartridgeClass(alignment.cartLeft, alignment.cartRight);
        for (std::uint32_t i = 0; i < 6; ++i) {
            std::uint32_t value = 0;
            values.push_back(DefaultAlignValue(cls, i, &value) ? value : 0);
        }
    } else {
        std::uint32_t left = 0, right = 0;
        if (!settings.ReadCartridges(&left, &right)) return false;
        alignment.cartLeft = left;
        alignment.cartRight = right;
        if (!settings.ReadAlignValues(values, &cls)) return false;
    }
    // However many values were stored, six are there from here on, so the fixed indexes below stay
    // in bounds.
    values.resize(6, 0);

    alignment.record = {};
    // OEMAlignmentMatch leaves bytes 2 and 3 alone for class 3, so they are set here, before the
    // call. Values 10 to 15 give the record 10, 11, 13, 12, 13, 12, 0.
    if (cls == 3) {
        alignment.record[2] = static_cast<std::uint8_t>(values[3]);
        alignment.record[3] = static_cast<std::uint8_t>(values[2]);
    }
    int in[6];
    for (std::size_t i = 0; i < 6; ++i) in[i] = static_cast<int>(values[i]);
    OEMAlignmentMatch(static_cast<int>(cls), alignment.record.data(), in);
    return true;
}

}  // namespace brisquel::driver

extern "C" void OEMAlignmentMatch(int cartridgeClass, std::uint8_t out[6], const int in[6]) {
    // Only the low 8 bits are kept: -3 is stored as 253.
    auto put = [out, in](int byte, int value) { out[byte] = static_cast<std::uint8_t>(in[value]); };
    switch (cartridgeClass) {
        case 1:
            put(2, 0);
            put(4, 0);
            break;
        case 2:
            put(0, 0);
            put(1, 1);
            put(4, 2);
            put(5, 3);
            put(3, 4);
            put(2, 5);
            break;
        case 3:
            put(0, 0);
            put(1, 1);
            put(5, 2);
            put(4, 3);
            break;
        default:
            put(3, 0);
            put(5, 0);
            break;
    }
}

extern "C" int PassCorePrinterID() {
    return 1;
}
