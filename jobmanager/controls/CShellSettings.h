#pragma once

#include <cstdint>

namespace brisquel::controls {

// The user's settings for the shell views, in the flag-word layout the views test: show all
// objects (hidden items) from the profile value "Settings"/"ShowHiddenFiles" (default 0),
// extensions always shown, compressed items in colour, and double-click activation unless
// the style activates items on a single click. System files are never hidden separately.
class CShellSettings {
public:
    enum Flag : std::uint32_t {
        fShowAllObjects = 0x1,
        fShowExtensions = 0x2,
        fShowSysFiles = 0x8,
        fShowCompColor = 0x10,
        fDoubleClickInWebView = 0x20,
        fWin95Classic = 0x80,
    };

    virtual ~CShellSettings() = default;

    // Reads the settings; needs a QApplication for the style. Always true.
    bool GetSettings();
    std::uint32_t Flags() const { return flags_; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    bool ShowAllObjects() const { return (flags_ & fShowAllObjects) && !(flags_ & fShowSysFiles); }
    bool ShowExtensions() const { return flags_ & fShowExtensions; }
    bool ShowCompColor() const { return flags_ & fShowCompColor; }
    bool DoubleClickInWebView() const { return flags_ & fDoubleClickInWebView; }

private:
    std::uint32_t flags_ = fWin95Classic;
};

}  // namespace brisquel::controls
