/*
 * Fills a medium file with an ISO image by writing two small text files into a scratch folder,
 * running genisoimage over that folder and deleting it again.
 */
#include "sim/unit/EarlierSession.h"

#include <fstream>

#include "platform/process/ChildProcess.h"

namespace brisquel::sim {

namespace {

constexpr const char* kMaker = "/usr/bin/genisoimage";

}  // namespace

std::vector<EarlierFile> EarlierSessionFiles(int disc) {
    const std::string id = std::to_string(disc);
    // The disc number is part of both texts, so images made for different discs differ in content.
    return {{"EARLIER.TXT", "Disc " + id + " was written before it came to the unit.\n"},
            {"NOTES.TXT", "An earlier session of disc " + id + ".\n"}};
}

bool WriteEarlierSession(const std::filesystem::path& medium, int disc, const std::filesystem::path& scratch,
                         std::string* error) {
    const std::filesystem::path folder = scratch / ("earlier-" + std::to_string(disc));
    std::error_code failure;
    // genisoimage takes in the whole folder, so files left from an earlier call would end up in
    // the image.
    std::filesystem::remove_all(folder, failure);
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        if (error) *error = "Cannot make " + folder.string() + ": " + failure.message();
        return false;
    }
    // Each stream is a temporary that closes at the end of its statement, so the text is written
    // out before the child starts.
    for (const auto& file : EarlierSessionFiles(disc)) std::ofstream(folder / file.name) << file.text;
    process::StartInfo info;
    info.program = kMaker;
    // Absolute paths never begin with '-': neither is read as an option.
    info.arguments = {"-quiet",
                      "-J",
                      "-R",
                      "-V",
                      "EARLIER",
                      "-o",
                      std::filesystem::absolute(medium).string(),
                      std::filesystem::absolute(folder).string()};
    process::ChildProcess child;
    process::Result result;
    std::string output;
    if (child.Start(info, &result)) result = child.Wait([&](std::string_view line) { output += line; });
    // The folder has to last until the child has ended, since the child reads from it. It goes
    // before the result is tested, so a failed run is cleaned up too.
    std::filesystem::remove_all(folder, failure);
    if (!result.Succeeded()) {
        if (error)
            *error = "Cannot write an earlier session onto " + medium.string() + ": " +
                     (result.error.empty() ? output : result.error);
        return false;
    }
    return true;
}

}  // namespace brisquel::sim
