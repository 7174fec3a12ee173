#include "tests/support/PrivateCupsd.h"

#include "tests/support/InstalledLayout.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace brisquel::test {
namespace {

const char* const kCupsdCandidates[] = {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"};
const char* const kServerBin = "/usr/lib/cups";

// A text as one word of a shell script.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// "export NAME=value" for a variable of this process that is set.
std::string Passed(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    return std::string("export ") + name + "=" + Quoted(value) + "\n";
}

// The unprivileged user and group a scheduler started by root runs its filters as.
struct RunAs {
    std::string user, group;
    uid_t uid = 0;
    gid_t gid = 0;
};
std::optional<RunAs> FilterUser() {
    if (::geteuid() != 0) return std::nullopt;
    for (const char* name : {"lp", "nobody"}) {
        const passwd* user = ::getpwnam(name);
        if (user == nullptr || user->pw_uid == 0) continue;
        const group* group = ::getgrgid(user->pw_gid);
        if (group == nullptr) continue;
        return RunAs{name, group->gr_name, user->pw_uid, user->pw_gid};
    }
    return std::nullopt;
}

// Copies `from` (a file or a folder with everything below it) to `to` with the modes of an
// installed tree: everyone may read the files and pass the folders, so the filter user reads
// the copy even where the original lies in a folder only its owner may enter.
bool CopyAsInstalled(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    bool whole = true;
    const auto readable = [&](const fs::path& path) {
        std::error_code failed;
        const bool folder = fs::is_directory(path, failed);
        const auto add = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read |
                         (folder ? fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec
                                 : fs::perms::none);
        fs::permissions(path, add, fs::perm_options::add, failed);
        if (failed) whole = false;
    };
    readable(to);
    if (fs::is_directory(to, ec)) {
        for (const auto& entry : fs::recursive_directory_iterator(to, ec)) readable(entry.path());
    }
    return whole && !ec;
}

// The build's own shared libraries: those in the program's folder, where the build puts them.
std::vector<std::filesystem::path> BuildLibraries(const std::filesystem::path& programFolder) {
    std::vector<std::filesystem::path> libraries;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(programFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && name.starts_with("lib") && name.find(".so") != std::string::npos)
            libraries.push_back(entry.path());
    }
    return libraries;
}

// A filter's record of the uids it ran as: an empty file of `uid`'s, mode 0600, that only he
// appends to.
bool RecordFor(const std::filesystem::path& file, uid_t uid, gid_t gid) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool given = ::fchown(fd, uid, gid) == 0;
    ::close(fd);
    return given;
}

}  // namespace

PrivateCupsd::PrivateCupsd(const Programs& ours) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisquel-cupsd-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a folder for cupsd";
        return;
    }
    folder_ = pattern;
    socket_ = folder_ / "cups.sock";
    std::string cupsd;
    for (const char* candidate : kCupsdCandidates) {
        if (::access(candidate, X_OK) == 0) cupsd = candidate;
    }
    if (cupsd.empty()) {
        error_ = "cupsd is not installed";
        return;
    }
    for (const char* sub : {"spool", "cache", "state", "log", "bin/backend", "bin/filter"}) {
        std::filesystem::create_directories(folder_ / sub);
    }
    // The scheduler's own programs, plus a "qovas" backend so that queues can name the
    // language monitor's device URIs (the printers stay stopped; no backend ever runs).
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kServerBin, ec)) {
        if (entry.path().filename() == "backend" || entry.path().filename() == "filter") continue;
        std::filesystem::create_symlink(entry.path(), folder_ / "bin" / entry.path().filename(), ec);
    }
    for (const char* sub : {"backend", "filter"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(kServerBin) / sub, ec)) {
            if (entry.path().filename() == "qovas") continue;
            std::filesystem::create_symlink(entry.path(), folder_ / "bin" / sub / entry.path().filename(),
                                            ec);
        }
    }
    const auto backend = folder_ / "bin/backend/qovas";
    std::ofstream(backend) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(backend, std::filesystem::perms::owner_all, ec);
    // Ours are copied, not linked, and started by a small script that gives them the test's
    // folders (the scheduler hands its children a clean environment of its own) and notes the
    // uid they run as. They have the installed programs' owner and mode, root's, 0755 for a
    // filter and 0700 for a backend: the scheduler refuses programs that others may change,
    // and runs a backend as root when others may not run it, so our filters run as the
    // scheduler's user and our backend as root, as installed ones do.
    // As installed, the build's libraries and data files come with them (lib/ and share/ of
    // the scheduler's folder): the build tree may lie where the filter user cannot go, as in
    // a home folder only its owner may enter.
    const std::optional<RunAs> filterUser = FilterUser();
    childUid_ = filterUser ? filterUser->uid : ::getuid();
    std::filesystem::create_directories(folder_ / "programs", ec);
    std::filesystem::create_directories(folder_ / "ran", ec);
    if (filterUser) {
        const auto passable = std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                              std::filesystem::perms::others_exec;
        std::filesystem::permissions(folder_, passable, ec);
        // Root's, as the backends' records in it are: the filter user plants nothing there.
        // Each filter's record is made below, as the filter user's own file.
        std::filesystem::permissions(folder_ / "ran", std::filesystem::perms(0755), ec);
        // The test's own folder, where the daemon's sockets and the machine hive are: the
        // filter user passes through it, as through /var/lib when installed, and lists
        // nothing. A folder above it keeps its owner's mode, wherever it lies (a rig whose
        // machine would lie below a private one runs it elsewhere, MachinePlacement.h).
        if (const char* root = std::getenv("BRISQUEL_ROOT"); root != nullptr && *root != '\0') {
            const auto mode = std::filesystem::status(root, ec).permissions();
            if (!ec && (mode & std::filesystem::perms::others_exec) == std::filesystem::perms::none)
                std::filesystem::permissions(
                    root, std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                    std::filesystem::perm_options::add, ec);
            // A private folder on the way would leave every job waiting for a filter that
            // cannot start its work: say so now.
            for (auto above = std::filesystem::path(root); above.has_relative_path();
                 above = above.parent_path()) {
                const auto mode = std::filesystem::status(above, ec).permissions();
                if (!ec && (mode & std::filesystem::perms::others_exec) == std::filesystem::perms::none) {
                    error_ = "the filter user " + filterUser->user + " cannot pass " + above.string() +
                             " to reach " + root + "; put the folder where others may pass";
                    return;
                }
            }
        }
    }
    if (const char* root = std::getenv("BRISQUEL_ROOT"); root != nullptr && *root != '\0') {
        std::string why;
        if (!LayOutInstalledFolders(root, &why)) {
            error_ = why;
            return;
        }
    }
    std::string notInstalled;
    const auto libraries = folder_ / "lib";
    std::filesystem::create_directories(libraries, ec);
    std::filesystem::permissions(libraries, std::filesystem::perms(0755), ec);
    const auto install = [&](const std::filesystem::path& program, const char* sub) {
        const auto copy = folder_ / "programs" / program.filename();
        const auto target = folder_ / "bin" / sub / program.filename();
        const auto ran = folder_ / "ran" / program.filename();
        std::filesystem::remove(target, ec);
        std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing, ec);
        const bool backend = std::string_view(sub) == "backend";
        // The record is appended through a descriptor that follows no link (dd opens it with
        // O_APPEND|O_CREAT|O_NOFOLLOW), made 0600, in root's folder: a backend runs as root.
        // A filter runs as the filter user, who is given its record beforehand.
        if (filterUser && !backend && !RecordFor(ran, filterUser->uid, filterUser->gid)) {
            notInstalled = "cannot make " + ran.string() + " for " + filterUser->user;
            return;
        }
        std::ofstream(target) << "#!/bin/sh\n"
                              << Passed("BRISQUEL_ROOT") << Passed("BRISQUEL_DEVICE_TREE")
                              << "export LD_LIBRARY_PATH=" << Quoted(libraries.string()) << "\n"
                              << "[ $# -gt 0 ] && (umask 077 && id -u | dd of=" << Quoted(ran.string())
                              << " oflag=append,nofollow conv=notrunc status=none)\n"
                              << "exec " << Quoted(copy.string()) << " \"$@\"\n";
        for (const auto& file : {copy, target}) {
            if (filterUser && ::chown(file.c_str(), 0, 0) != 0)
                notInstalled = "cannot give " + file.string() + " to root";
            std::filesystem::permissions(file, std::filesystem::perms(backend ? 0700 : 0755), ec);
        }
        for (const auto& library : BuildLibraries(program.parent_path())) {
            const auto copied = libraries / library.filename();
            if (std::filesystem::exists(copied, ec)) continue;
            if (!CopyAsInstalled(library, copied))
                notInstalled = "cannot copy " + library.string() + " to " + copied.string();
        }
        // The data folder beside the program (share/ next to bin/), as in the build tree.
        const auto share = program.parent_path().parent_path() / "share";
        if (!std::filesystem::exists(folder_ / "share", ec) && std::filesystem::is_directory(share, ec) &&
            !CopyAsInstalled(share, folder_ / "share"))
            notInstalled = "cannot copy " + share.string() + " to " + (folder_ / "share").string();
    };
    for (const auto& program : ours.backends) install(program, "backend");
    for (const auto& program : ours.filters) install(program, "filter");
    if (!notInstalled.empty()) {
        error_ = notInstalled;
        return;
    }
    // "testfile:<path>": the job's bytes, unfiltered, into that file (the scheduler's own
    // file: device runs no backend and so writes nothing for a raw job).
    const auto fileBackend = folder_ / "bin/backend/testfile";
    std::ofstream(fileBackend) << "#!/bin/sh\n"
                                  "[ $# -eq 0 ] && exit 0\n"
                                  "out=\"${DEVICE_URI#testfile:}\"\n"
                                  "if [ $# -ge 6 ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n";
    std::filesystem::permissions(fileBackend, std::filesystem::perms::owner_all, ec);
    const std::string f = folder_.string();
    std::ofstream(folder_ / "cupsd.conf")
        << "Listen " << socket_.string() << "\n"
        << "Browsing No\nLogLevel warn\nDefaultAuthType None\nWebInterface No\n"

        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
        << "</Policy>\n";
    std::ofstream(folder_ / "cups-files.conf")
        << "ServerRoot " << f << "\nRequestRoot " << f << "/spool\n"
        << "TempDir " << f << "/spool\nCacheDir " << f << "/cache\n"
        << "StateDir " << f << "/state\nAccessLog " << f << "/log/access_log\n"
        << "ErrorLog " << f << "/log/error_log\nPageLog " << f << "/log/page_log\nServerBin " << f
        << "/bin\nFileDevice Yes\nSandboxing Relaxed\n";
    if (filterUser) {
        std::ofstream(folder_ / "cups-files.conf", std::ios::app)
            << "User " << filterUser->user << "\nGroup " << filterUser->group << "\n";
    }
    const std::string conf = (folder_ / "cupsd.conf").string();
    const std::string files = (folder_ / "cups-files.conf").string();
    std::vector<std::string> args = {cupsd, "-f", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (folder_ / "log" / "cupsd.out").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, cupsd.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error_ = "cannot start cupsd";
        return;
    }
    pid_ = pid;
    // Ready when the scheduler answers on its socket.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "cupsd exited at start (see " + log + ")";
            return;
        }
        http_t* http =
            httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
        if (http != nullptr) {
            httpClose(http);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "cupsd did not come up";
}

std::vector<uid_t> PrivateCupsd::RanAs(const std::string& program) const {
    std::vector<uid_t> uids;
    std::ifstream in(folder_ / "ran" / program);
    for (unsigned long uid = 0; in >> uid;) uids.push_back(static_cast<uid_t>(uid));
    return uids;
}

PrivateCupsd::~PrivateCupsd() {
    if (pid_ > 0) {
        // The scheduler ends on SIGTERM; one seen to let it pass on a loaded machine is killed
        // after a while, so that a test that has passed never hangs in its teardown.
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::error_code ec;
    if (const char* keep = std::getenv("BRISQUEL_TEST_KEEP"); keep != nullptr && *keep == '1') return;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

bool PrivateCupsd::AddPrinter(const std::string& name, const std::string& deviceUri, Queue queue) {
    return AddPrinter(name, deviceUri, queue, {});
}

bool PrivateCupsd::AddPrinter(const std::string& name, const std::string& deviceUri, Queue queue,
                              const std::filesystem::path& ppd) {
    http_t* http =
        httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return false;
    const std::string uri = "ipp://localhost/printers/" + name;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceUri.c_str());
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state",
                  queue == Queue::Started ? IPP_PSTATE_IDLE : IPP_PSTATE_STOPPED);
    ipp_t* response = ppd.empty() ? cupsDoRequest(http, request, "/admin/")
                                  : cupsDoFileRequest(http, request, "/admin/", ppd.c_str());
    const bool ok = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
    if (!ok) error_ = cupsLastErrorString();
    ippDelete(response);
    httpClose(http);
    return ok;
}

std::filesystem::path PrivateCupsd::AddFilePrinter(const std::string& name) {
    const auto out = folder_ / "out" / (name + ".out");
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    if (!AddPrinter(name, "testfile:" + out.string(), Queue::Started)) return {};
    return out;
}

int PrivateCupsd::WaitForJobEnd(int jobId, int seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
    while (std::chrono::steady_clock::now() < until) {
        http_t* http =
            httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
        int state = 0;
        if (http != nullptr) {
            ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                         cupsUser());
            ipp_t* response = cupsDoRequest(http, request, "/");
            if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
                state = ippGetInteger(a, 0);
            ippDelete(response);
            httpClose(http);
        }
        if (state >= IPP_JSTATE_CANCELED) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

}  // namespace brisquel::test
