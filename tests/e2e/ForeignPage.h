#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brisquel::test {

// A print of another picture than any label, as another user sends it to the printer's port: a
// small square of stripes made into a whole print job by the build's qovas-print (in `bin`),
// and the picture the virtual printer draws of a disc printed with it. Its files lie in
// `folder`; nothing, with the reason in `error`, when a step failed.
struct ForeignPage {
    std::vector<std::uint8_t> stream;  // the print job, from its start to its end
    std::filesystem::path picture;     // the virtual printer's picture of it (PNG)
};
std::optional<ForeignPage> MakeForeignPage(const std::filesystem::path& bin,
                                           const std::filesystem::path& folder, std::string* error);

// A command file of about `bytes` made of the print job `page`: its commands, line feeds of
// nothing up to the size, then its end. Written as `file`, readable by everyone, in a folder
// everyone may pass (made when missing), so that any user opens it with his own rights; false
// when `page` does not end with the job's end or the file could not be written.
bool WriteCommandFile(std::span<const std::uint8_t> page, std::size_t bytes,
                      const std::filesystem::path& file);

}  // namespace brisquel::test
