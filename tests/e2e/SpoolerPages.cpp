/*
 * Writes a one-page PDF that another account can reach and read, then has lp queue it under that
 * account's ids and takes the job number from lp's output.
 */
#include "tests/e2e/SpoolerPages.h"

#include <regex>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/OnePagePdf.h"

namespace brisquel::test {

SpoolerPages::SpoolerPages(const std::filesystem::path& folder, uid_t user, gid_t group)
    : page_(folder / "page.pdf"), user_(user), group_(group) {
    std::filesystem::create_directories(folder);
    // Every folder down to it lets others through (the test's own root is private).
    for (auto f = folder; f != f.root_path(); f = f.parent_path()) {
        // A folder that refuses the change is passed over, as the error in ec is never read;
        // others gain passage through it, not listing.
        std::error_code ec;
        std::filesystem::permissions(f, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add, ec);
    }
    WriteOnePagePdf(page_, "0 0.6 0 rg 40 40 260 260 re f 1 1 0 rg 120 120 100 100 re f");
    std::filesystem::permissions(page_, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
}

std::optional<int> SpoolerPages::Print(const std::string& queue, int priority) const {
    // setpriv stops reading options at lp, so what follows is lp's own command line.
    std::vector<std::string> args = {"--reuid=" + std::to_string(user_),
                                     "--regid=" + std::to_string(group_),
                                     "--clear-groups",
                                     "/usr/bin/lp",
                                     "-d",
                                     queue};
    if (priority > 0) {
        args.push_back("-q");
        args.push_back(std::to_string(priority));
    }
    args.push_back(page_.string());
    int status = -1;
    const auto lines = RunProgram("/usr/bin/setpriv", args, &status, 60);
    if (status != 0) return std::nullopt;
    // The greedy \S+ runs to the last hyphen before the digits, so "request id is disc-1-42 (1
    // file(s))" gives 42, not 1.
    static const std::regex id(R"(request id is \S+-(\d+) )");
    std::smatch match;
    for (const auto& line : lines)
        if (std::regex_search(line, match, id)) return std::stoi(match[1]);
    return std::nullopt;
}

}  // namespace brisquel::test
