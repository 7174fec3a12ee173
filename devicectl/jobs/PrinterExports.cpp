// The exports of a unit's printer and label hand-off: ink, alignment, spooler jobs and the
// label counters.

#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/UnitExport.h"

using namespace rondelinectrl;

// Answers a caller's questions about one unit's printer and passes print files and label job
// numbers on to it. Each call goes through RunExport with its export name and a fallback value,
// and looks the unit up afresh from the device number with UnitInUse. When there is no unit, the
// body returns that same fallback, so the two must be changed together. The fallback differs by
// export: 0 for most, -1 where 0 could be taken for a real answer.
extern "C" int32_t dllGetInkLevels(int32_t device, char* colourModel, uint32_t colourModelCapacity,
                                   char* blackModel, uint32_t blackModelCapacity, double* cyanPercent,
                                   double* magentaPercent, double* yellowPercent,
                                   double* blackPercent) noexcept {
    return RunExport("dllGetInkLevels", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr) return 0;
        std::string colour, black;
        // A level the printer does not report stays as the caller had it.
        double* outputs[] = {cyanPercent, magentaPercent, yellowPercent, blackPercent};
        double levels[4];
        for (std::size_t i = 0; i < 4; ++i) levels[i] = outputs[i] ? *outputs[i] : 0.0;
        const int result =
            unit->Printer().GetInkLevels(&colour, &black, &levels[0], &levels[1], &levels[2], &levels[3]);
        for (std::size_t i = 0; i < 4; ++i) SetOutput(outputs[i], levels[i]);
        // The levels go back whatever the result, but the model names only on a nonzero one; after
        // 0 the caller's text buffers are left untouched.
        if (result != 0) {
            CopyText(colour, colourModel, colourModelCapacity);
            CopyText(black, blackModel, blackModelCapacity);
        }
        return result;
    });
}

extern "C" int32_t dllNeedAlign(int32_t device) noexcept {
    return RunExport("dllNeedAlign", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? static_cast<int32_t>(unit->Printer().NeedAlign()) : 0;
    });
}

// -1: the spooler cannot tell (as for an unreachable scheduler).
extern "C" uint32_t dllGetJobStatus(int32_t device, int32_t jobId) noexcept {
    // As unsigned this is 0xFFFFFFFF, so callers must compare with that and not test for a
    // negative value.
    constexpr auto kUnknown = static_cast<uint32_t>(-1);
    return RunExport("dllGetJobStatus", kUnknown, [&]() -> uint32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? static_cast<uint32_t>(unit->GetJobStatus(jobId)) : kUnknown;
    });
}

extern "C" int32_t dllPrintPRNFile(int32_t device, const char* file) noexcept {
    return RunExport("dllPrintPRNFile", -1, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr || file == nullptr) return -1;
        return unit->PrintPRNFile(file);
    });
}

extern "C" int32_t dllSendPrint(int32_t device, const char* printerName, const char* file) noexcept {
    return RunExport("dllSendPrint", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        if (unit == nullptr || file == nullptr) return 0;
        // Any nonzero result becomes 1, so the caller learns only whether it was nonzero, not the
        // value itself.
        return unit->SendPrint(TextArgument(printerName), file) != 0 ? 1 : 0;
    });
}

extern "C" int32_t dllPrintSent(int32_t device, int32_t jobId) noexcept {
    return RunExport("dllPrintSent", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->PrintSent(jobId) : 0;
    });
}

extern "C" int32_t dllCheckPrint(int32_t device) noexcept {
    return RunExport("dllCheckPrint", 0, [&]() -> int32_t {
        CPrinterData* unit = UnitInUse(device);
        return unit ? unit->CheckPrint() : 0;
    });
}
