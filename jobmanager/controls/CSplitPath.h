#pragma once

#include <string>
#include <string_view>

namespace brisquel::controls {

// Splits a path into drive (always empty on Linux), directory (with its trailing "/"), file
// name and extension (with its dot; a leading dot starts a name, not an extension).
class CSplitPath {
public:
    explicit CSplitPath(std::string_view path);
    virtual ~CSplitPath() = default;

    const std::string& GetDrive() const { return drive_; }
    const std::string& GetDirectory() const { return directory_; }
    const std::string& GetFileName() const { return fileName_; }
    const std::string& GetExtension() const { return extension_; }

private:
    std::string drive_;
    std::string directory_;
    std::string fileName_;
    std::string extension_;
};

}  // namespace brisquel::controls
