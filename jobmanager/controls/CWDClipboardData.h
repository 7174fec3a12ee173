#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace brisquel::controls {

// The nine drag and clipboard formats of the controls, by index. On Linux each is a MIME
// type of our own; the system's names stay beside them. Index 0 CF_TEXT (CCF_String),
// 1 CF_HDROP (CCF_HDROP), 2 "UniformResourceLocator", 3 "CF_WD_WEBSITE" (CCF_WebSite),
// 4 "HTML Format", 5 "CF_WD_WEBSITE_CATEGORY" (CCF_WebSites), 6 "CF_WD_RIGHTMENU"
// (CCF_RightMenu), 7 "FileGroupDescriptor" (CCF_FileGroupDescriptor), 8 "Shell IDList Array"
// (CCF_ShellIDList). One immutable table serves the process; thread-safe.
class CWDClipboardData {
public:
    static constexpr std::size_t kCount = 9;
    enum Index : std::size_t {
        kText = 0,
        kHDrop = 1,
        kUrl = 2,
        kWebSite = 3,
        kHtml = 4,
        kWebSiteCategory = 5,
        kRightMenu = 6,
        kFileGroupDescriptor = 7,
        kShellIdList = 8,
    };

    struct Format {
        std::string_view systemName;
        std::string_view mimeType;
    };

    static const CWDClipboardData& Get();

    // The MIME type of entry 0 to 8; the caller keeps the index in range.
    std::string_view GetFormat(std::size_t index) const { return formats_[index].mimeType; }
    std::string_view GetSystemName(std::size_t index) const { return formats_[index].systemName; }
    bool IsKnownFormat(std::string_view mimeType) const;
    // True when at least one of the offered formats is known.
    bool HasKnownFormat(std::span<const std::string> offered) const;

    // The format under which the list puts the geometry of its drag image (DragImageBlock).
    static constexpr std::string_view kImageFormat = "application/x-brisquel-app-cf-dd-listctrl-image";

private:
    CWDClipboardData() = default;
    std::array<Format, kCount> formats_{{
        {"CF_TEXT", "application/x-brisquel-cf-text"},
        {"CF_HDROP", "application/x-brisquel-cf-hdrop"},
        {"UniformResourceLocator", "application/x-brisquel-uniformresourcelocator"},
        {"CF_WD_WEBSITE", "application/x-brisquel-cf-wd-website"},
        {"HTML Format", "application/x-brisquel-html-format"},
        {"CF_WD_WEBSITE_CATEGORY", "application/x-brisquel-cf-wd-website-category"},
        {"CF_WD_RIGHTMENU", "application/x-brisquel-cf-wd-rightmenu"},
        {"FileGroupDescriptor", "application/x-brisquel-filegroupdescriptor"},
        {"Shell IDList Array", "application/x-brisquel-shell-idlist-array"},
    }};
};

}  // namespace brisquel::controls
