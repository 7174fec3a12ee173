#include "platform/burnkit/LibburnWriter.h"

#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/WritebackSource.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace brisquel::burnkit {

namespace {

struct Message {
    int code = 0;
    int osErrno = 0;
    std::string text;
};

// libburn's message when a write is refused because the previous one has not quite ended
// (its thread still finishes after the drive reported idle).
constexpr int kOperationStillGoingOn = 0x20102;
// libburn's note that a write thread has ended: the thread's last act on the drive and the
// library (what follows only takes it off the library's list of running operations).
constexpr int kWriteThreadEnded = 0x20178;
// How long a write thread may take to end after its drive reported idle.
constexpr std::chrono::seconds kThreadEndLimit{30};

int Severity(const char* name) {
    int number = 0;
    burn_text_to_sev(const_cast<char*>(name), &number, 0);
    return number;
}

// Takes all of libburn's queued messages: those of severity SORRY and above go to
// `complaints`; returns whether the note that the write thread ended was among them.
bool TakeMessages(std::vector<Message>& complaints) {
    static const int sorry = Severity("SORRY");
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, osErrno = 0;
    char minimum[] = "ALL";
    bool ended = false;
    while (burn_msgs_obtain(minimum, &code, text, &osErrno, severity) == 1) {
        if (code == kWriteThreadEnded) ended = true;
        if (Severity(severity) >= sorry) complaints.push_back({code, osErrno, text});
    }
    return ended;
}

std::vector<Message> TakeMessages() {
    std::vector<Message> complaints;
    TakeMessages(complaints);
    return complaints;
}

bool Refused(const std::vector<Message>& messages) {
    return std::any_of(messages.begin(), messages.end(),
                       [](const Message& m) { return m.code == kOperationStillGoingOn; });
}

// The drive reports idle while its write thread still runs: a failed write sets it idle
// before the thread cleans up. Until the thread has ended neither may the drive be released
// nor the library finished, so its messages are taken until it says it ended. A write refused
// because the previous one still runs started no thread.
std::vector<Message> TakeMessagesOfTheEndedWrite() {
    std::vector<Message> complaints;
    const auto limit = std::chrono::steady_clock::now() + kThreadEndLimit;
    while (!TakeMessages(complaints) && !Refused(complaints) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return complaints;
}

// The first message that carries a system error wins, else the last text.
std::int32_t MessagesToError(const std::vector<Message>& messages, KitError& error,
                             std::string_view fallback) {
    std::string text(fallback);
    int systemError = 0;
    for (const auto& m : messages) {
        if (m.osErrno && !systemError) {
            systemError = m.osErrno;
            text = m.text;
        } else if (!systemError) {
            text = m.text;
        }
    }
    return error.Set(systemError ? kExceptionSystem : kExceptionFailed, text,
                     static_cast<std::uint32_t>(systemError));
}

std::int32_t MessagesToError(KitError& error, std::string_view fallback) {
    return MessagesToError(TakeMessages(), error, fallback);
}

// Title (0x80) and performer (0x81) packs of a session (track null) or of a track.
void SetCdText(burn_session* session, burn_track* track, const std::string& title,
               const std::string& performer) {
    const std::pair<int, const std::string*> packs[] = {{0x80, &title}, {0x81, &performer}};
    for (const auto& [type, text] : packs) {
        if (text->empty()) continue;
        std::string latin = Latin1(*text);
        auto* payload = reinterpret_cast<unsigned char*>(latin.data());
        const int length = static_cast<int>(latin.size()) + 1;
        if (track) {
            burn_track_set_cdtext(track, 0, type, nullptr, payload, length, 0);
        } else {
            burn_session_set_cdtext(session, 0, type, nullptr, payload, length, 0);
        }
    }
}

void Drain() {
    std::vector<Message> dropped;
    TakeMessages(dropped);
}

}  // namespace

std::string Latin1(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        if (i + length > utf8.size()) length = utf8.size() - i;
        const unsigned code =
            length == 2 ? ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) : 0x100;
        out.push_back(code >= 0xA0 && code < 0x100 ? static_cast<char>(code) : '?');
        i += length;
    }
    return out;
}

std::int32_t WriteSession(const WriteSettings& settings, std::span<WriteTrack> tracks,
                          const WriteProgress& progress, const std::atomic<bool>& cancel, KitError& error) {
    auto releaseSources = [&] {
        for (auto& track : tracks) {
            if (track.source) burn_source_free(track.source);
            track.source = nullptr;
        }
    };
    Drain();
    burn_drive_info* infos = nullptr;
    std::string address = settings.drive;
    if (burn_drive_scan_and_grab(&infos, address.data(), 1) != 1 || !infos) {
        releaseSources();
        return MessagesToError(error, "Cannot open drive " + settings.drive);
    }
    burn_drive* drive = infos[0].drive;

    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    SetCdText(session, nullptr, settings.cdTextTitle, settings.cdTextPerformer);
    std::uint64_t total = 0;
    // A pseudo-drive's file goes on to its disk while it is written (a pseudo-drive takes one
    // track per session).
    constexpr std::string_view kStdio = "stdio:";
    if (tracks.size() == 1 && settings.drive.starts_with(kStdio) && !settings.simulate) {
        tracks[0].source =
            WritebackSource(tracks[0].source, settings.drive.substr(kStdio.size()), settings.startByte);
    }
    for (auto& track : tracks) {
        burn_track* t = burn_track_create();
        burn_track_define_data(t, 0, 0, 0, track.audio ? BURN_AUDIO : BURN_MODE1);
        burn_track_set_source(t, track.source);
        if (track.audio) SetCdText(nullptr, t, track.cdTextTitle, track.cdTextPerformer);
        total += static_cast<std::uint64_t>(track.source->get_size(track.source));
        burn_session_add_track(session, t, BURN_POS_END);
        burn_track_free(t);
    }
    releaseSources();

    burn_write_opts* opts = burn_write_opts_new(drive);
    burn_write_opts_set_perform_opc(opts, 0);
    burn_write_opts_set_multi(opts, settings.leaveOpen ? 1 : 0);
    burn_write_opts_set_simulate(opts, settings.simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(opts, 1);
    if (settings.startByte) burn_write_opts_set_start_byte(opts, static_cast<off_t>(settings.startByte));
    char reasons[BURN_REASONS_LEN];
    std::int32_t result = kExceptionNone;
    if (burn_write_opts_auto_write_type(opts, disc, reasons, 0) == BURN_WRITE_NONE) {
        result = error.Set(kExceptionNotSupported, std::string("No write mode for this medium: ") + reasons);
    } else {
        bool cancelled = false;
        std::vector<Message> messages;
        // A write refused because the previous write's thread has not yet ended is tried
        // again after a pause; it wrote nothing.
        for (int attempt = 0;; ++attempt) {
            Drain();
            burn_disc_write(opts, disc);
            burn_progress p{};
            while (burn_drive_get_status(drive, &p) != BURN_DRIVE_IDLE) {
                if (!cancelled && p.sectors > 0) {
                    const std::uint64_t done = std::uint64_t(p.sector) * 2048;
                    if (!progress(p.track + 1, p.tracks, done, total)) cancelled = true;
                }
                if (cancel || cancelled) {
                    cancelled = true;
                    burn_drive_cancel(drive);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            messages = TakeMessagesOfTheEndedWrite();
            if (!Refused(messages) || cancelled || cancel || attempt >= 100) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (cancelled) {
            result = error.Set(kExceptionCancelled, "Write cancelled");
        } else if (!burn_drive_wrote_well(drive) || !messages.empty()) {
            // libburn can call a refused write well written: any complaint is a failure.
            result = MessagesToError(messages, error, "Write failed on " + settings.drive);
        } else {
            progress(static_cast<int>(tracks.size()), static_cast<int>(tracks.size()), total, total);
        }
    }
    burn_write_opts_free(opts);
    burn_session_free(session);
    burn_disc_free(disc);
    burn_drive_release(drive, 0);
    burn_drive_info_free(infos);
    return result;
}

}  // namespace brisquel::burnkit
