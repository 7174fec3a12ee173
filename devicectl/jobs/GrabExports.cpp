// The grabbing exports of a unit's burners: each sets up the rip and starts the worker
// unless one runs; the outcome arrives through the disc record.
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/CPrinterData.h"

using namespace rondelinectrl;

namespace {

// Building a string_view from a null pointer is undefined, so a null text is turned into an empty
// one. The view points into the caller's buffer and copies nothing.
std::string_view Text(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// The exports ask this before they call Unit. When either index is out of range the export returns
// without starting a worker.
bool Addressable(int32_t device, int32_t burner) {
    return IsUnitIndex(device) && IsBurnerIndex(burner);
}

// Needs an index that has passed Addressable: the cast would turn -1 into a huge position.
CPrinterData& Unit(int32_t device) {
    return Units()[static_cast<std::size_t>(device)];
}

}  // namespace

// The disc record arrives by value, while the folder text is the caller's memory. The function is
// noexcept, so its work runs inside RunExport, under the export's name.
extern "C" void dllGrabDisc(int32_t device, int32_t burner, uintptr_t context, const char* ripFolder,
                            int32_t safeReadingFixed, DiscCallbackRecord disc) noexcept {
    RunExport("dllGrabDisc", [&] {
        if (Addressable(device, burner))
            Unit(device).GrabDisc(burner, context, Text(ripFolder), safeReadingFixed, disc);
    });
}

extern "C" void dllGrabTracks(int32_t device, int32_t burner, uintptr_t context, const char* ripFolder,
                              int32_t safeReadingFixed, DiscCallbackRecord disc) noexcept {
    RunExport("dllGrabTracks", [&] {
        if (Addressable(device, burner))
            Unit(device).GrabTracks(burner, context, Text(ripFolder), safeReadingFixed, disc);
    });
}

// The three flags go on as plain integers in the same order; as they share one type, the compiler
// would not notice two of them swapped.
extern "C" void dllStreaming(int32_t device, int32_t burner, uintptr_t context, const char* path,
                             int32_t verifyAfter, int32_t checkCapacity, int32_t safeReadingFixed,
                             DiscCallbackRecord disc) noexcept {
    RunExport("dllStreaming", [&] {
        if (Addressable(device, burner))
            Unit(device).Streaming(burner, context, Text(path), verifyAfter, checkCapacity, safeReadingFixed,
                                   disc);
    });
}
