#include "jobmanager/jobs/JobLoader.h"

#include "common/ReadFileBytes.h"
#include "jobmanager/jobs/JobFileFormat.h"

#include <optional>
#include <string>

namespace brisquel::jobmanager {
namespace {

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The version to read the file as, or nothing when the user declined it. A tag that cannot
// be read at all leaves the reader failed and is dealt with as corruption by the caller.
std::optional<JobFileVersion> CheckTag(archive::Reader& reader, LoadPrompter& prompter) {
    std::string tag = reader.ReadString();
    if (reader.Failed()) return JobFileVersion::k10;
    if (auto version = VersionOfTag(tag)) return version;
    if (!prompter.AskYesNo(kUnsupportedFileQuestion)) return std::nullopt;
    return JobFileVersion::k10;
}

}  // namespace

JobLoadResult LoadJob(const std::filesystem::path& path, const FailureLabelDefaults& defaults,
                      LoadPrompter& prompter) {
    std::string bytes;
    if (!ReadFileBytes(path, &bytes)) return {};
    return LoadJobBytes(AsBytes(bytes), defaults, prompter);
}

JobLoadResult LoadJobBytes(std::span<const std::uint8_t> bytes, const FailureLabelDefaults& defaults,
                           LoadPrompter& prompter) {
    archive::Reader reader(bytes);
    auto version = CheckTag(reader, prompter);
    if (!version) return {};
    JobLoadResult result{true, {}};
    JobRecord job = NewJobRecord(defaults);
    if (!reader.Failed() && ReadJobFields(reader, *version, &job)) {
        result.jobs.push_back(std::move(job));
    } else {
        prompter.ShowMessage(kCorruptJobMessage);
    }
    return result;
}

JobLoadResult LoadQueue(const std::filesystem::path& path, const FailureLabelDefaults& defaults,
                        LoadPrompter& prompter) {
    std::string bytes;
    if (!ReadFileBytes(path, &bytes)) return {};
    return LoadQueueBytes(AsBytes(bytes), defaults, prompter);
}

JobLoadResult LoadQueueBytes(std::span<const std::uint8_t> bytes, const FailureLabelDefaults& defaults,
                             LoadPrompter& prompter) {
    archive::Reader reader(bytes);
    auto version = CheckTag(reader, prompter);
    if (!version) return {};
    JobLoadResult result{true, {}};
    std::int32_t count = reader.ReadI32();
    if (reader.Failed()) {
        prompter.ShowMessage(kIncompatibleQueueMessage);
        return result;
    }
    // Nothing is reserved by the count: every job takes bytes of the file, so a count
    // larger than the file can hold ends at the first job that runs out of data.
    for (std::int32_t row = 0; row < count; ++row) {
        JobRecord job = NewJobRecord(defaults);
        if (!ReadJobFields(reader, *version, &job)) {
            prompter.ShowMessage(kCorruptQueueMessage);
            break;
        }
        result.jobs.push_back(std::move(job));
    }
    return result;
}

}  // namespace brisquel::jobmanager
