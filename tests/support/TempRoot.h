#pragma once

#include <filesystem>
#include <string>

namespace brisquel::test {

// A fresh folder that stands in for the machine and the user for one test: it points
// BRISQUEL_ROOT, HOME and the XDG_* folders below itself and removes everything on
// destruction. Tests never touch the real hives or application-data folders.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Folder of the test's own source (for checked-in fixtures), and the top of the build tree
// (bin/ and share/brisquel below it). Known to every test program built with brisquel_test.
#ifdef BRISQUEL_TEST_SOURCE_DIR
inline std::filesystem::path SourceDir() { return BRISQUEL_TEST_SOURCE_DIR; }
inline std::filesystem::path BuildDir() { return BRISQUEL_TEST_BUILD_DIR; }
#endif

}  // namespace brisquel::test
