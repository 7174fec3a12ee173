/*
 * Draws a striped square, has qovas-print turn it into a print job, and decodes that same job into
 * the picture a disc should show, so stream and picture cannot drift apart. The first step that
 * fails ends the work with its reason. The stream can then go to WriteCommandFile, which works on
 * whole packets: it takes the end packet off, adds filler and puts the end packet back.
 */
#include "tests/e2e/ForeignPage.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "sim/printer/decoder/PrintSimulator.h"
#include "sim/printer/picture/PageRenderer.h"
#include "sim/printer/picture/PngWriter.h"
#include "sim/unit/VirtualUnit.h"
#include "tests/e2e/E2eSupport.h"

namespace brisquel::test {
namespace {

// Only the first three bytes of the job's last packet; the other five are not compared.
constexpr std::uint8_t kJobEnd[] = {0x1B, 0x2A, 0x82};
constexpr std::size_t kPacketBytes = 8;

}  // namespace

std::optional<ForeignPage> MakeForeignPage(const std::filesystem::path& bin,
                                           const std::filesystem::path& folder, std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<ForeignPage> {
        if (error != nullptr) *error = why;
        return std::nullopt;
    };
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    // 0.6 inch square at the driver's 600 dpi: red and blue bands across it.
    constexpr unsigned kSide = 360, kBand = 30;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(kSide * kSide * 3);
    for (unsigned y = 0; y < kSide; ++y)
        for (unsigned x = 0; x < kSide; ++x) {
            // The sum x + y makes the bands diagonal: 0 to 29 is red, 30 to 59 blue, 60 red again.
            const bool red = (x + y) / kBand % 2 == 0;
            rgb.insert(rgb.end(), {red ? std::uint8_t{230} : std::uint8_t{20}, std::uint8_t{20},
                                   red ? std::uint8_t{40} : std::uint8_t{200}});
        }
    const auto drawn = folder / "foreign.png", prn = folder / "foreign.prn";
    if (!WritePng(drawn, kSide, kSide, rgb)) return fail("cannot write " + drawn.string());
    int status = -1;
    RunProgram(bin / "qovas-print", {drawn.string(), prn.string()}, &status);
    if (status != 0) return fail("qovas-print ended with status " + std::to_string(status));
    ForeignPage page;
    const std::string bytes = ReadText(prn);
    page.stream.assign(bytes.begin(), bytes.end());
    // Decoded and drawn as the virtual printer does a job it prints on a disc.
    sim::printer::PrintSimulator simulator(sim::printer::PrintParams{});
    std::string decodeError;
    if (!simulator.Run(page.stream, &decodeError) || simulator.Pages().empty())
        return fail("the page does not decode: " + decodeError);
    // The virtual unit's own default resolution, so that the picture has the scale of those it
    // draws.
    const RenderedPage picture = RenderPages(simulator.Pages(), sim::VirtualUnit::Options{}.pictureDpi);
    page.picture = folder / "foreign-printed.png";
    if (!WritePng(page.picture, picture.width, picture.height, picture.rgb))
        return fail("cannot write " + page.picture.string());
    return page;
}

bool WriteCommandFile(std::span<const std::uint8_t> page, std::size_t bytes,
                      const std::filesystem::path& file) {
    static constexpr std::uint8_t kNoFeed[kPacketBytes] = {0x1B, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23};
    // The size is tested first, since stepping back a packet from the end of a shorter page would
    // leave its bounds.
    if (page.size() < kPacketBytes ||
        !std::equal(std::begin(kJobEnd), std::end(kJobEnd), page.end() - kPacketBytes))
        return false;
    std::vector<std::uint8_t> content(page.begin(), page.end() - kPacketBytes);
    // Room is kept for one filler and the end packet, so padding never exceeds `bytes`: a 100-byte
    // page with 120 asked grows to 116. A page already longer is written whole.
    while (content.size() + 2 * kPacketBytes <= bytes)
        content.insert(content.end(), std::begin(kNoFeed), std::end(kNoFeed));
    content.insert(content.end(), page.end() - kPacketBytes, page.end());
    std::error_code failure;
    std::filesystem::create_directories(file.parent_path(), failure);
    // This overwrites the error of the creation above, but a folder that could not be made fails
    // here too.
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms(0755), failure);
    if (failure) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // Closed before the check, so that a failed flush shows in the stream's state.
    out.close();
    // Set explicitly because the process's umask may have withheld read rights.
    std::filesystem::permissions(file, std::filesystem::perms(0644), failure);
    return out.good() && !failure;
}

}  // namespace brisquel::test
