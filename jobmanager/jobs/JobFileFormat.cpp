/*
 * Turns job records into the archive bytes of job and queue files and reads single jobs back.
 * Writing and reading both walk the fields through VisitStoredFields, so the order and the
 * version-dependent tail match on both sides. The Make functions build the whole file in memory
 * before the Save functions hand it to the atomic file writer.
 */
#include "jobmanager/jobs/JobFileFormat.h"

#include "common/SafeSave.h"
#include "jobmanager/jobs/JobFileFields.h"

#include <limits>
#include <stdexcept>

namespace brisquel::jobmanager {
namespace {

bool SaveBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
               std::string* error) {
    return SaveFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

}  // namespace

std::optional<JobFileVersion> VersionOfTag(std::string_view tag) {
    if (tag == kJobFileTag11) return JobFileVersion::k11;
    if (tag == kJobFileTag10) return JobFileVersion::k10;
    return std::nullopt;
}

void WriteJobFields(archive::Writer& writer, const JobRecord& job, JobFileVersion version) {
    VisitStoredFields(
        job, version, [&](std::string_view, std::int32_t value) { writer.WriteI32(value); },
        [&](std::string_view, const std::string& value) { writer.WriteString8(value); });
}

bool ReadJobFields(archive::Reader& reader, JobFileVersion version, JobRecord* job) {
    // Reading goes into a copy, which starts with the caller's values so that fields not stored in
    // this version survive. The failure check after the last field decides whether the copy
    // replaces the job.
    JobRecord read = *job;
    VisitStoredFields(
        read, version, [&](std::string_view, std::int32_t& value) { value = reader.ReadI32(); },
        [&](std::string_view, std::string& value) { value = reader.ReadString(); });
    if (reader.Failed()) return false;
    *job = std::move(read);
    return true;
}

std::vector<std::uint8_t> MakeJobFile(const JobRecord& job) {
    archive::Writer writer;
    writer.WriteString8(kJobFileTag11);
    WriteJobFields(writer, job);
    return writer.TakeBytes();
}

std::vector<std::uint8_t> MakeQueueFile(std::span<const JobRecord> jobs) {
    // The row count is stored as a signed 32-bit number, so a larger size would be narrowed to a
    // wrong count.
    if (jobs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("too many jobs for a queue file");
    }
    archive::Writer writer;
    writer.WriteString8(kJobFileTag11);
    writer.WriteI32(static_cast<std::int32_t>(jobs.size()));
    for (const JobRecord& job : jobs) WriteJobFields(writer, job);
    return writer.TakeBytes();
}

bool SaveJob(const std::filesystem::path& path, const JobRecord& job, std::string* error) {
    return SaveBytes(path, MakeJobFile(job), error);
}

bool SaveQueue(const std::filesystem::path& path, std::span<const JobRecord> jobs, std::string* error) {
    return SaveBytes(path, MakeQueueFile(jobs), error);
}

}  // namespace brisquel::jobmanager
