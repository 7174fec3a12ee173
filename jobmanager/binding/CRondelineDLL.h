#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "devicectl/exports/ExportCatalogue.h"

// The job manager's binding of the device control library: it loads librondelinectrl.so
// and keeps one function pointer per export it uses, named after the export; every call
// into the library goes through these fields (dll.dllGetStatus(device, context, record)).
//
// The binding is all or nothing: when the library cannot be loaded, or lacks any one of the
// bound names, it is unloaded again, every field stays null and IsLoaded() is false, so no
// caller can ever call through an empty field. dllSetExtTrackInfo is never bound.
//
// The library stays loaded for the binding's life and is unloaded exactly once, when the
// binding is destroyed. Not copyable or movable: holders keep a pointer to the one binding
// of the main dialog, and every holder lives shorter than it.
class CRondelineDLL {
public:
    // Loads the library from DefaultLibraryPath().
    CRondelineDLL();
    // Loads the library from the given path (made absolute first, so the loader never
    // searches for it).
    explicit CRondelineDLL(const std::filesystem::path& library);
    virtual ~CRondelineDLL();
    CRondelineDLL(const CRondelineDLL&) = delete;
    CRondelineDLL& operator=(const CRondelineDLL&) = delete;

    // True when the library was loaded and every bound name was found.
    bool IsLoaded() const { return loaded_; }
    // Why the library was refused (the loader's message, or the missing name); empty when
    // loaded.
    const std::string& LoadError() const { return loadError_; }
    const std::filesystem::path& LibraryPath() const { return libraryPath_; }

    // $RONDELINECTRL_LIBRARY when it is set and not empty, else librondelinectrl.so in the
    // installation's lib/ folder, or in the program's own folder in the build tree.
    static std::filesystem::path DefaultLibraryPath();

private:
    struct ModuleCloser {
        void operator()(void* module) const;
    };
    std::unique_ptr<void, ModuleCloser> module_;
    bool loaded_ = false;

public:
#define CRONDELINEDLL_FIELD(result, name, params, args) decltype(&::name) name = nullptr;
    RONDELINECTRL_BOUND_EXPORTS(CRONDELINEDLL_FIELD)
#undef CRONDELINEDLL_FIELD

private:
    void Load();
    void ClearFields();

    std::filesystem::path libraryPath_;
    std::string loadError_;
};
