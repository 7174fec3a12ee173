#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/burnkit/BurnKit.h"

struct burn_source;

namespace brisquel::burnkit {

// One session written with libburn: the drive is grabbed for the write only and released
// after it. Tracks are burn sources; the writer takes over the caller's references.
struct WriteTrack {
    burn_source* source = nullptr;
    bool audio = false;
    std::string cdTextTitle;  // UTF-8; written as CD-Text of an audio track
    std::string cdTextPerformer;
};

struct WriteSettings {
    std::string drive;  // libburn address: "stdio:<path>" or a device path
    std::uint64_t startByte = 0;
    bool simulate = false;
    bool leaveOpen = false;
    std::string cdTextTitle;  // the disc's CD-Text, UTF-8
    std::string cdTextPerformer;
};

// CD-Text block 0 is ISO-8859-1: characters beyond it become '?'.
std::string Latin1(std::string_view utf8);

// Progress: track (from 1), track count, bytes done, bytes in all; false asks to cancel.
using WriteProgress = std::function<bool(int track, int tracks, std::uint64_t done, std::uint64_t total)>;

// Writes the tracks as one session. Fills error on failure: libburn's message, and the
// system error behind it when there is one (exception 5). cancel is polled.
std::int32_t WriteSession(const WriteSettings& settings, std::span<WriteTrack> tracks,
                          const WriteProgress& progress, const std::atomic<bool>& cancel, KitError& error);

}  // namespace brisquel::burnkit
