#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/exports/LibraryApp.h"

using namespace rondelinectrl;

extern "C" void dllGetDLLVersion(char* productName, uint32_t productNameCapacity, char* legalNotice,
                                 uint32_t legalNoticeCapacity, int32_t* major, int32_t* minor,
                                 int32_t* release, int32_t* build) noexcept {
    RunExport("dllGetDLLVersion", [&] {
        const auto& app = LibraryApp();
        CopyText(app.GetProductName(), productName, productNameCapacity);
        CopyText(app.GetCopyright(), legalNotice, legalNoticeCapacity);
        SetOutput(major, app.GetVersionMajor());
        SetOutput(minor, app.GetVersionMinor());
        SetOutput(release, app.GetVersionRelease());
        SetOutput(build, app.GetVersionBuild());
    });
}
