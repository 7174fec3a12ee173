/*
 * Loads the device control library and fills one function pointer per bound export. The
 * constructors settle the path, then Load opens the module and looks up each name from the export
 * list. Any failure leaves a reason in loadError_ and loaded_ false.
 */
#include "jobmanager/binding/CRondelineDLL.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "common/Paths.h"

namespace {
constexpr const char* kLibraryFileName = "librondelinectrl.so";
constexpr const char* kLibraryVariable = "RONDELINECTRL_LIBRARY";
}  // namespace

void CRondelineDLL::ModuleCloser::operator()(void* module) const {
    if (module) dlclose(module);
}

CRondelineDLL::CRondelineDLL() : CRondelineDLL(DefaultLibraryPath()) {}

CRondelineDLL::CRondelineDLL(const std::filesystem::path& library) {
    std::error_code error;
    libraryPath_ = std::filesystem::absolute(library, error);
    // The failed call returned an empty path; the given one is restored so that Load can name it
    // in its error.
    if (error) libraryPath_ = library;
    Load();
}

CRondelineDLL::~CRondelineDLL() = default;

std::filesystem::path CRondelineDLL::DefaultLibraryPath() {
    const char* overridden = std::getenv(kLibraryVariable);
    // An empty variable counts as unset.
    if (overridden && *overridden) return overridden;
    return brisquel::paths::ProgramLibrary(kLibraryFileName);
}

void CRondelineDLL::Load() {
    // A bare file name would make dlopen search the system's library folders.
    if (!libraryPath_.is_absolute()) {
        loadError_ = "not an absolute path: " + libraryPath_.string();
        return;
    }
    // RTLD_NOW: a library with an unresolved symbol fails here, not in the middle of a job.
    // RTLD_LOCAL: its symbols do not leak into the program's namespace.
    module_.reset(dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!module_) {
        const char* message = dlerror();
        loadError_ = message ? message : "cannot load " + libraryPath_.string();
        return;
    }
    std::string missing;
    auto bind = [&](auto& field, const char* name) {
        using Function = std::remove_reference_t<decltype(field)>;
        field = reinterpret_cast<Function>(dlsym(module_.get(), name));
        // Only the first missing name is kept for the message; the lookups go on.
        if (!field && missing.empty()) missing = name;
    };
// The list supplies four values per export; only the name is used, once as the field and once as
// the text to look up.
#define CRONDELINEDLL_BIND(result, name, params, args) bind(name, #name);
    RONDELINECTRL_BOUND_EXPORTS(CRONDELINEDLL_BIND)
#undef CRONDELINEDLL_BIND
    if (!missing.empty()) {
        loadError_ = libraryPath_.string() + " does not export " + missing;
        // Names found before the missing one already point into the module, so they are nulled
        // before it is unloaded.
        ClearFields();
        module_.reset();
        return;
    }
    loaded_ = true;
}

void CRondelineDLL::ClearFields() {
#define CRONDELINEDLL_CLEAR(result, name, params, args) name = nullptr;
    RONDELINECTRL_BOUND_EXPORTS(CRONDELINEDLL_CLEAR)
#undef CRONDELINEDLL_CLEAR
}
