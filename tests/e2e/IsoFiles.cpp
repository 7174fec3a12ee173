/*
 * Turns an ISO 9660 image, a CD's data track or a folder on disk into the same kind of map from
 * path to bytes, so that a test can compare two of them with a plain equality. The image reader
 * imports the tree through libisofs, then walks it recursively, streaming each file's content into
 * the map. The track reader first writes the track to a scratch file and then takes the image
 * path.
 */
#include "tests/e2e/IsoFiles.h"

#include <libisofs/libisofs.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace brisquel::test {
namespace {

// These deleters let unique_ptr give back what libisofs hands out as raw pointers, so every early
// return below releases what was acquired so far.
struct ImageUnref {
    void operator()(IsoImage* image) const { iso_image_unref(image); }
};
struct SourceUnref {
    void operator()(IsoDataSource* source) const { iso_data_source_unref(source); }
};
struct OptsFree {
    void operator()(IsoReadOpts* opts) const { iso_read_opts_free(opts); }
};
struct IterFree {
    void operator()(IsoDirIter* iter) const { iso_dir_iter_free(iter); }
};

// Appends the whole stream to `bytes`; after a failed read the part already appended stays there,
// so the caller must drop it.
bool ReadStream(IsoStream* stream, std::string* bytes) {
    if (iso_stream_open(stream) < 0) return false;
    char buffer[65536];
    int n = 0;
    // A read gives 0 at the end and a negative number on an error, so `n` outlives the loop and
    // decides the result after the stream is closed.
    while ((n = iso_stream_read(stream, buffer, sizeof buffer)) > 0)
        bytes->append(buffer, static_cast<std::size_t>(n));
    iso_stream_close(stream);
    return n == 0;
}

// `prefix` is empty at the root and ends in a slash below it: file "c" in folder "b" of "a" is
// reached with prefix "a/b/" and stored as "a/b/c".
bool Walk(IsoDir* dir, const std::string& prefix, std::map<std::string, std::string>* files,
          std::string* error) {
    IsoDirIter* raw = nullptr;
    if (iso_dir_get_children(dir, &raw) < 0) return false;
    std::unique_ptr<IsoDirIter, IterFree> iter(raw);
    IsoNode* node = nullptr;
    while (iso_dir_iter_next(iter.get(), &node) == 1) {
        const std::string name = prefix + iso_node_get_name(node);
        switch (iso_node_get_type(node)) {
            case LIBISO_DIR:
                (*files)[name + "/"] = {};
                if (!Walk(reinterpret_cast<IsoDir*>(node), name + "/", files, error)) return false;
                break;
            case LIBISO_FILE: {
                std::string bytes;
                if (!ReadStream(iso_file_get_stream(reinterpret_cast<IsoFile*>(node)), &bytes)) {
                    if (error) *error = "cannot read " + name + " from the image";
                    return false;
                }
                (*files)[name] = std::move(bytes);
                break;
            }
            // Other nodes, such as symbolic links, are kept under a marker text so that they show
            // up in a comparison.
            default:
                (*files)[name] = "<not a file or folder>";
        }
    }
    return true;
}

}  // namespace

std::optional<std::map<std::string, std::string>> ReadIsoFiles(const std::filesystem::path& image,
                                                               std::string* error, std::uint32_t startBlock) {
    // The static runs iso_init once per process and keeps its result, so later calls see the same
    // failure.
    static const int initialized = iso_init();
    if (initialized < 0) {
        if (error) *error = "libisofs did not start";
        return std::nullopt;
    }
    IsoDataSource* rawSource = nullptr;
    if (iso_data_source_new_from_file(image.c_str(), &rawSource) < 0) {
        if (error) *error = "cannot open " + image.string();
        return std::nullopt;
    }
    std::unique_ptr<IsoDataSource, SourceUnref> source(rawSource);
    IsoReadOpts* rawOpts = nullptr;
    if (iso_read_opts_new(&rawOpts, 0) < 0) return std::nullopt;
    std::unique_ptr<IsoReadOpts, OptsFree> opts(rawOpts);
    iso_read_opts_set_preferjoliet(opts.get(), 1);
    iso_read_opts_set_start_block(opts.get(), startBlock);
    IsoImage* rawImage = nullptr;
    if (iso_image_new("readback", &rawImage) < 0) return std::nullopt;
    std::unique_ptr<IsoImage, ImageUnref> isoImage(rawImage);
    // The import builds the tree only; file contents are read from the source later, during the
    // walk.
    const int imported = iso_image_import(isoImage.get(), source.get(), opts.get(), nullptr);
    if (imported < 0) {
        if (error)
            *error = image.string() + " is not a readable ISO 9660 image (" + std::to_string(imported) + ")";
        return std::nullopt;
    }
    std::map<std::string, std::string> files;
    if (!Walk(iso_image_get_root(isoImage.get()), "", &files, error)) return std::nullopt;
    return files;
}

// A missing folder throws from the iterator, unlike the image readers, which return nothing.
std::map<std::string, std::string> ReadFolderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_directory()) {
            files[name + "/"] = {};
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[name] = bytes.str();
        }
    }
    return files;
}

std::optional<std::map<std::string, std::string>> ReadTrackFiles(const CdTrack& track,
                                                                 const std::filesystem::path& scratch,
                                                                 std::string* error) {
    WriteBlockSpace(track, scratch);
    return ReadIsoFiles(scratch, error, track.start);
}

}  // namespace brisquel::test
