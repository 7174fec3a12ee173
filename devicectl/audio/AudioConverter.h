#pragma once

#include <filesystem>
#include <string>

#include "devicectl/audio/AudioTypes.h"

namespace brisquel::audio {

// Converts an audio file that libsndfile reads into a CD-ready file in place: 44100 Hz,
// two channels, 16-bit PCM WAV, normalised to full scale, keeping the source's text strings
// and instrument record.
//
// The output is written to a temporary file beside the source, the samples pass through a
// float scratch file in the library's application-data folder (removed from the folder as soon
// as it is open). Only once the output is complete and on disk is the source renamed to
// "<name>.bak" and the output renamed to the source's name; a failed rename is rolled back.
// A "<name>.bak" that exists already fails the conversion before anything is touched. On any
// failure or cancel the source stays as it was and no temporary file is left.
//
// `converterType` is libsamplerate's converter (0 best quality ... 4 linear). Progress goes
// to `progress` (see ProgressSink); the final report, code 100 with the returned status as
// its value, is sent on every path. Called on the caller's thread, which sends every report;
// a long file whose samples can be sought to is converted in chunks on every core (see
// ConversionOptions), and a stop answered to a report stops them all. Conversions of
// different files may run at once. On failure `error` (when given) says why.
ConversionStatus ConvertAudioFile(const std::filesystem::path& source, int converterType,
                                  const ProgressSink& progress, std::string* error = nullptr);
ConversionStatus ConvertAudioFile(const std::filesystem::path& source, int converterType,
                                  const ConversionOptions& options, const ProgressSink& progress,
                                  std::string* error = nullptr);

}  // namespace brisquel::audio
