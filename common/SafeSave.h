#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace brisquel {

// Replaces the file at `path` with `bytes` so that readers see either the old file or the
// whole new one: the bytes go to a temporary file in the same folder, which is flushed to
// the disk (fsync) and renamed over the old file. The old file is never opened for writing.
// A new file gets the permissions a plain create would give; a replaced file keeps its
// permissions (and its owner, when the caller may set it). When `path` is a symbolic link,
// the file it points to is replaced and the link stays.
// Returns false with a reason in `error` (when given) and leaves no temporary file behind.
bool SaveFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                        std::string* error = nullptr);

// The same replacement for a file written as it is made, so that it need not be held whole in
// memory first: the bytes written to Stream() go to the temporary file, and Commit() puts it
// in place of `path`. A file not committed (a failed write, or none at all) is removed, and
// the old file stays as it was.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::filesystem::path& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False, with the reason in Error(), when the temporary file could not be made.
    bool Ok() const { return stream_ != nullptr; }
    const std::string& Error() const { return error_; }
    // Buffered: a write error may show only at Commit.
    std::FILE* Stream() const { return stream_; }
    // Flushes the file to the disk and renames it over `path`; false with a reason in `error`
    // (when given) when any of that, or an earlier write, failed.
    bool Commit(std::string* error = nullptr);

private:
    std::filesystem::path path_;  // the file replaced (a link's target)
    std::filesystem::path folder_;
    std::string tempPath_;
    std::FILE* stream_ = nullptr;
    std::string error_;
};

}  // namespace brisquel
