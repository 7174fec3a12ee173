/*
 * Reads, parses, formats and saves the tab-separated record of jobs sent back. Reading and saving
 * both go through OpenFolder, which vets the folder before the record in it is looked at. The
 * parser drops lines it cannot use and carries on, while file errors come back through `why`. A
 * missing folder or record counts as an empty list, not as an error.
 */
#include "driver/plugins/monitor/SentBackRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/SafeSave.h"

namespace brisquel::monitor {
namespace {

constexpr std::size_t kMaxRecordBytes = 1 << 20;

template <typename Number>
std::optional<Number> Whole(std::string_view text) {
    // from_chars stops at the first character that is no digit, so the end is compared too: "12"
    // gives 12, while "12x", an empty text and a number too big for the type give nothing.
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    // An empty line still yields one empty field, which is why ParseSentBack may read fields[0]
    // unchecked. A trailing tab yields an empty last field.
    for (std::size_t start = 0;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

bool Writable(std::string_view field) {
    return !field.empty() && field.find_first_of("\t\r\n") == std::string_view::npos;
}

// Closes its descriptor on every early return; -1 means nothing was opened.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The state folder, opened without following a link, when it is one this process may trust.
bool OpenFolder(const std::filesystem::path& folder, bool create, Fd& dir, std::string* why) {
    if (create) {
        // A failure to make the parents is not reported here, as the mkdir below then fails and
        // says why. A folder that already exists is fine, since the checks further down judge it.
        std::error_code ec;
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            *why = Errno("cannot make " + folder.string());
            return false;
        }
    }
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.fd < 0) {
        // Success with dir.fd still -1 tells a reader that there is no folder yet, so callers that
        // pass create as false must test the descriptor.
        if (errno == ENOENT && !create) return true;
        *why = errno == ENOTDIR || errno == ELOOP ? folder.string() + " is not a folder (a link?)"
                                                  : Errno("cannot open " + folder.string());
        return false;
    }
    struct stat st {};
    // Owner and mode are taken from the open descriptor, so they belong to the very folder that
    // was opened, even if its name is changed meanwhile.
    if (::fstat(dir.fd, &st) != 0) {
        *why = Errno("cannot read " + folder.string());
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = folder.string() + " may be written by other users";
        return false;
    }
    return true;
}

}  // namespace

SentBackList ParseSentBack(std::string_view text) {
    SentBackList list;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a line break is still parsed: substr up to npos takes the rest, and
        // the emptied text ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto fields = Fields(line);
        const auto id = Whole<std::uint32_t>(fields[0]);
        if (!id || *id == 0) continue;
        if (fields.size() == 1) {
            list.idOnly.push_back(*id);
            continue;
        }
        if (fields.size() != 4 || !Writable(fields[1]) || !Writable(fields[2])) continue;
        SentBackJob job{std::string(fields[1]), std::string(fields[2]), std::nullopt};
        if (fields[3] != "-") {
            job.created = Whole<std::int64_t>(fields[3]);
            // A damaged time drops the whole line rather than passing for "-", which means not
            // known yet.
            if (!job.created) continue;
        }
        // When an id appears twice, the later line wins.
        list.jobs[*id] = std::move(job);
    }
    return list;
}

std::string FormatSentBack(const std::map<std::uint32_t, SentBackJob>& jobs) {
    std::string text;
    for (const auto& [id, job] : jobs) {
        if (!Writable(job.queue) || !Writable(job.owner)) continue;
        // Job 12 of ann on queue q with no time becomes 12, q, ann and "-" with tabs between,
        // which ParseSentBack turns back into the same entry.
        text += std::to_string(id) + '\t' + job.queue + '\t' + job.owner + '\t' +
                (job.created ? std::to_string(*job.created) : "-") + '\n';
    }
    return text;
}

std::optional<std::string> ReadSentBackFile(const std::filesystem::path& record, std::string* why) {
    Fd dir;
    if (!OpenFolder(record.parent_path(), false, dir, why)) return std::nullopt;
    if (dir.fd < 0) return std::string();
    Fd file;
    // O_NONBLOCK keeps the open from hanging on a FIFO standing at that name; the regular-file
    // check below then turns it down.
    file.fd = ::openat(dir.fd, record.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno == ENOENT) return std::string();
        *why = errno == ELOOP ? record.string() + " is a link" : Errno("cannot open " + record.string());
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = record.string() + " is not a regular file";
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal cut the read short before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            *why = Errno("cannot read " + record.string());
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each chunk, so memory stays within the limit plus about one buffer even if
        // the file grows while it is read.
        if (text.size() > kMaxRecordBytes) {
            *why = record.string() + " is too large";
            return std::nullopt;
        }
    }
    return text;
}

bool WriteSentBackFile(const std::filesystem::path& record, std::string_view text, std::string* why) {
    Fd dir;
    if (!OpenFolder(record.parent_path(), true, dir, why)) return false;
    struct stat st {};
    // A failed lookup is no error here: usually the record does not exist yet, and the save goes
    // ahead.
    if (::fstatat(dir.fd, record.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Nobody else may write the folder, so no link comes back before the save.
            if (::unlinkat(dir.fd, record.filename().c_str(), 0) != 0) {
                *why = Errno("cannot remove the link " + record.string());
                return false;
            }
        } else if (!S_ISREG(st.st_mode)) {
            *why = record.string() + " is not a regular file";
            return false;
        }
    }
    return SaveFileAtomically(record, text, why);
}

}  // namespace brisquel::monitor
