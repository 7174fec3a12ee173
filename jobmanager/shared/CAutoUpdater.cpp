/*
 * Fetches a version text, asks the user, then downloads an installer and checks its signature. All
 * transfers go through Get, which hands the body block by block to a sink: GetSmallFile collects
 * it in memory, Download writes it to disk. CheckForUpdate must come before DownloadInstaller,
 * because the version it stores in offered_ is part of what the signature is verified against. The
 * owner's stop flag is looked at during each transfer, and failures reach the user through the
 * prompter.
 */
#include "jobmanager/shared/CAutoUpdater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "common/SafeSave.h"
#include "jobmanager/shared/UpdateServerSettings.h"
#include "jobmanager/shared/UpdateVersion.h"
#include "platform/ipc/UniqueFd.h"

namespace brisquel::appshared {
namespace {

constexpr std::size_t kBlockBytes = 4096;
constexpr std::size_t kSmallFileBytes = 4096;

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One GET. `sink` gets each block of the body with the size the server announced (-1 when
// it gave none) and returns false to stop the transfer; `abandon` is asked while the
// transfer waits for data.
struct Transfer {
    std::function<bool(const char* data, std::size_t size, curl_off_t announced)> sink;
    std::function<bool()> abandon;
    // Set by Get so that WriteBlock can query the running transfer; it dangles once Get has
    // returned.
    CURL* curl = nullptr;
};

// Returning fewer bytes than were handed over makes libcurl end the transfer with
// CURLE_WRITE_ERROR, which is how a sink stops it.
std::size_t WriteBlock(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
        announced = -1;
    return transfer->sink(data, size * count, announced) ? size * count : 0;
}

// A nonzero result aborts the transfer. libcurl also calls this while no data arrives, when the
// sink has no chance to notice a cancel.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->abandon && transfer->abandon() ? 1 : 0;
}

// Blocks until the transfer has ended. maxBytes lets libcurl refuse a file by its announced size;
// a sink must do its own counting for a server that announces none.
CURLcode Get(const std::string& url, std::uint64_t maxBytes, Transfer& transfer) {
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return CURLE_FAILED_INIT;
    transfer.curl = curl.get();
    CURL* c = curl.get();
    // Every read comes from the server, never from a cache on the way.
    std::unique_ptr<curl_slist, SlistFree> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "AutoUpdateAgent");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send the request on to a
    // local file, for instance.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Makes a status of 400 or above an error, so that a server's error page is not taken for a
    // version text or an installer.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals, which do not suit a transfer on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled server ends the transfer instead of holding the update thread forever.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kBlockBytes));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBlock);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default; without this line OnProgress would not run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    return curl_easy_perform(c);
}

// Failures that mean the file could not be reached at all, as opposed to a transfer that
// broke off.
bool IsConnectFailure(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        // A missing file on a server that does answer lands here too, so a 404 is reported as
        // "Unable to connect".
        case CURLE_HTTP_RETURNED_ERROR:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_TOO_MANY_REDIRECTS:
            return true;
        default:
            return false;
    }
}

// A small file (version text, signature): its first `limit` bytes.
std::optional<std::string> GetSmallFile(const std::string& url, const std::atomic<bool>* stop,
                                        bool* connectFailure) {
    std::string body;
    bool full = false;
    Transfer transfer;
    transfer.sink = [&](const char* data, std::size_t size, curl_off_t) {
        // With 4000 bytes held and a block of 200, 96 are taken; the body is then full and the
        // sink stops the transfer.
        const std::size_t take = std::min(size, kSmallFileBytes - body.size());
        body.append(data, take);
        full = body.size() == kSmallFileBytes;
        return !full;
    };
    transfer.abandon = [stop] { return stop && stop->load(); };
    // The announced size may be up to 1 GiB because only the first 4096 bytes are kept anyway.
    const CURLcode code = Get(url, std::uint64_t{1} << 30, transfer);
    *connectFailure = IsConnectFailure(code);
    // A full body ends in a write error caused by the sink itself, so that one case counts as
    // success. A stop request or a broken transfer gives nullopt, even if some bytes had arrived.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && full)) return std::nullopt;
    return body;
}

}  // namespace

CAutoUpdater::CAutoUpdater(ui::Prompter& prompter, Options options)
    : prompter_(prompter), options_(std::move(options)) {
    curlReady_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

CAutoUpdater::~CAutoUpdater() {
    // Paired with a successful curl_global_init only, as libcurl counts the two against each
    // other.
    if (curlReady_) curl_global_cleanup();
}

bool CAutoUpdater::InternetOkay() const {
    return curlReady_ && !options_.host.empty();
}

void CAutoUpdater::ShowMessage(const std::string& text) {
    prompter_.Message(text, options_.caption, ui::PromptButtons::Ok, ui::PromptIcon::Warning);
}

void CAutoUpdater::ShowConnectFailure() {
    ShowMessage("Unable to connect to " + options_.host + "!");
}

// Returns false without a message when no host is set or libcurl failed to start.
bool CAutoUpdater::CheckForUpdate(const std::string& base) {
    if (!InternetOkay()) return false;
    bool connectFailure = false;
    const std::optional<std::string> reply =
        GetSmallFile(base + kVersionFile, options_.stop, &connectFailure);
    if (!reply) {
        ShowConnectFailure();
        return false;
    }
    const std::string text =
        VersionTextFromReply(std::span(reinterpret_cast<const std::uint8_t*>(reply->data()), reply->size()));
    if (text.empty()) {
        ShowMessage("Unable to check for updates!");
        return false;
    }
    if (CompareVersions(text, FormatVersion(options_.running)) != 1) return false;
    // Stored before the question, so OfferedVersion() gives it even when the user declines.
    offered_ = text;
    return prompter_.YesNo("A new update is now available. Download the update?", options_.caption);
}

bool CAutoUpdater::Download(const std::string& base, const std::string& name, DownloadProgress* progress) {
    const std::filesystem::path target = options_.folder / name;
    // libcurl reports each stop by the sink as the same write error, so the actual reason is noted
    // here.
    enum class Stop { None, Space, Limit, Write, Cancel } why = Stop::None;
    ipc::UniqueFd file;
    bool prepared = false;
    bool created = false;
    std::uint64_t total = 0;
    std::optional<unsigned> shown;

    // Runs once the server's answer has begun: the size is known (or known to be unknown),
    // the space is checked, the old file goes and the new one is made.
    auto prepare = [&](curl_off_t announced) {
        // Set before the checks, so prepare runs once and a failure in it is not reported as a
        // failed connection.
        prepared = true;
        if (announced > 0 && static_cast<std::uint64_t>(announced) > options_.maxDownloadBytes) {
            why = Stop::Limit;
            return false;
        }
        std::error_code ec;
        std::filesystem::create_directories(options_.folder, ec);
        struct statvfs fs {};
        // Compares the blocks open to ordinary users with the announced size: 1000 free blocks of
        // 4096 bytes are 4,096,000, too few for 5,000,000. The check is skipped when the size is
        // unknown or statvfs fails. It comes before the removal below, so a lack of space leaves
        // the older file in place.
        if (announced > 0 && statvfs(options_.folder.c_str(), &fs) == 0 &&
            static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < static_cast<std::uint64_t>(announced)) {
            why = Stop::Space;
            return false;
        }
        std::filesystem::remove(target, ec);
        // O_NOFOLLOW makes the open fail if a symbolic link stands at this name. The mode gives
        // access to the owner alone, including the right to execute.
        file.Reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700));
        if (!file.valid()) {
            why = Stop::Write;
            return false;
        }
        // Tells the cleanup that the file at target comes from this download and may be deleted.
        created = true;
        return true;
    };

    Transfer transfer;
    transfer.sink = [&](const char* data, std::size_t size, curl_off_t announced) {
        if (!prepared && !prepare(announced)) return false;
        if ((progress && progress->Cancelled()) || (options_.stop && options_.stop->load())) {
            why = Stop::Cancel;
            return false;
        }
        // Counts the bytes that really arrive, so the limit also holds when the size is unknown or
        // announced too small. The block that would cross it is not written.
        if (total + size > options_.maxDownloadBytes) {
            why = Stop::Limit;
            return false;
        }
        // write may take only part of a block, so the loop goes on from where it stopped, and a
        // call interrupted by a signal is repeated.
        for (std::size_t done = 0; done < size;) {
            const ssize_t wrote = ::write(file.get(), data + done, size - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                why = Stop::Write;
                return false;
            }
            done += static_cast<std::size_t>(wrote);
        }
        total += size;
        std::optional<unsigned> percent;
        if (announced > 0)
            percent = static_cast<unsigned>(
                std::min<std::uint64_t>(100, total * 100 / static_cast<std::uint64_t>(announced)));
        // With a known size, the display is updated only when the whole percentage changes: 4096
        // of 8192 bytes give 50. With an unknown size each block is reported, as an empty value.
        if (progress && (percent != shown || !percent)) progress->SetProgress(percent);
        shown = percent;
        return true;
    };
    transfer.abandon = [&] {
        return (progress && progress->Cancelled()) || (options_.stop && options_.stop->load());
    };

    if (progress) progress->Begin();
    const CURLcode code = Get(base + name, options_.maxDownloadBytes, transfer);
    bool ok = code == CURLE_OK;
    // An empty file never reached the sink.
    if (ok && !prepared) ok = prepare(-1);
    // Success is reported only after the data has been flushed to the disk. The test of ok comes
    // first because there may be no open file after a failure.
    if (ok && ::fsync(file.get()) != 0) ok = false;
    // Closing can still reveal a write error, so its result counts. Release gives up the
    // descriptor, which keeps the UniqueFd from closing it a second time.
    if (file.valid() && ::close(file.Release()) != 0) ok = false;
    // Ends the progress display before a message can come up, on success and failure alike.
    if (progress) progress->End();
    if (ok) return true;

    std::error_code ec;
    if (why == Stop::Space) {
        // Nothing to delete here: the space check stops before the new file is made.
        ShowMessage("Insufficient disc space available!");
    } else if (!prepared && IsConnectFailure(code)) {
        ShowConnectFailure();
    } else {
        // The partial file goes; an older file was already removed when this one was made,
        // and stays when the transfer never began.
        if (created) std::filesystem::remove(target, ec);
        ShowMessage("Download failed!");
    }
    return false;
}

// The three files belong together, so they go together. The error code is ignored, as some of them
// may not exist yet.
void CAutoUpdater::RemoveDownload() {
    std::error_code ec;
    for (const char* name : {kInstallerFile, kSignatureFile, kVersionFile})
        std::filesystem::remove(options_.folder / name, ec);
}

bool CAutoUpdater::DownloadInstaller(const std::string& base, DownloadProgress* progress) {
    // Download has already shown its own message, so this path must not go through fail, which
    // would show another.
    if (!Download(base, kInstallerFile, progress)) return false;
    auto fail = [this] {
        RemoveDownload();
        ShowMessage("Download failed!");
        return false;
    };
    bool connectFailure = false;
    const std::optional<std::string> sigText =
        GetSmallFile(base + kSignatureFile, options_.stop, &connectFailure);
    // A missing public key is a failure, not a reason to skip the check.
    if (!sigText || !options_.publicKey) return fail();
    const std::optional<UpdateSignatureBytes> signature = ParseSignatureFile(
        std::span(reinterpret_cast<const std::uint8_t*>(sigText->data()), sigText->size()));
    if (!signature) return fail();
    ipc::UniqueFd fd(::open((options_.folder / kInstallerFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // Reads the installer back from the disk, so the check covers the bytes that were stored.
    // Since offered_ is verified along with them, a signature made for another version number does
    // not pass.
    if (!fd.valid() || !VerifyInstaller(fd.get(), offered_, *signature, *options_.publicKey)) return fail();
    const std::string raw(signature->begin(), signature->end());
    // Written only after the check has passed. The signature is stored as its parsed bytes, not as
    // the text the server sent, and if either save fails all three files are removed.
    if (!SaveFileAtomically(options_.folder / kSignatureFile, raw) ||
        !SaveFileAtomically(options_.folder / kVersionFile, offered_))
        return fail();
    return true;
}

}  // namespace brisquel::appshared
