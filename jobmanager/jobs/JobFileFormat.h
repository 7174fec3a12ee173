#pragma once

#include "jobmanager/jobs/JobRecord.h"
#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Job files (.vkj) and queue files (.vkq): binary archives. A job file is the version tag
// and the stored fields of one job; a queue file is the tag, a signed 32-bit row count and
// that many jobs. Numbers are 32-bit little-endian, texts counted strings. The run's result,
// the invalid flag, the external command, the image folder and the enable state of a queue
// row are not stored. Only the 1.1 form carries the four DVD-video texts at the end of a job.
namespace brisquel::jobmanager {

inline constexpr std::string_view kJobFileTag11 = "Trundlebay_1.1";
inline constexpr std::string_view kJobFileTag10 = "Trundlebay_1.0";

enum class JobFileVersion { k10, k11 };

// The version a tag names; nothing for any other text.
std::optional<JobFileVersion> VersionOfTag(std::string_view tag);

// The stored fields of one job in file order.
void WriteJobFields(archive::Writer& writer, const JobRecord& job,
                    JobFileVersion version = JobFileVersion::k11);

// Reads the stored fields of one job in file order into `job`, leaving its other fields as
// they are. False when the data ends early or a string length is bad; `job` is then
// unchanged.
bool ReadJobFields(archive::Reader& reader, JobFileVersion version, JobRecord* job);

// The bytes of a job file or a queue file, in the 1.1 form.
std::vector<std::uint8_t> MakeJobFile(const JobRecord& job);
std::vector<std::uint8_t> MakeQueueFile(std::span<const JobRecord> jobs);

// Write the files, replacing any old file whole (see SaveFileAtomically). False with a
// reason when the file cannot be written.
bool SaveJob(const std::filesystem::path& path, const JobRecord& job, std::string* error = nullptr);
bool SaveQueue(const std::filesystem::path& path, std::span<const JobRecord> jobs,
               std::string* error = nullptr);

}  // namespace brisquel::jobmanager
