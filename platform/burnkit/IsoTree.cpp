/*
 * Collects files and folders for a disc image and turns them into a libisofs stream. Add creates a
 * folder in the library's tree at once but queues a file, after checking its name, access and
 * type; BuildImage hands the queue over, sets the options and makes the stream. TakeSource wraps
 * that stream and gives it away, so it yields one stream per BuildImage. File handles are
 * addresses in files_ and folder handles map to addresses in folders_, so both are deques that
 * only grow.
 */
#include "platform/burnkit/IsoTree.h"

#include <libisofs/libisofs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include "platform/burnkit/FilledFifoSource.h"
#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/SourceCheck.h"
#include "platform/burnkit/SourceFileStream.h"

namespace brisquel::burnkit {

namespace {

// The lead byte decides the length of a sequence. A byte that starts none, or whose sequence would
// run past the end of the text, becomes '_' and the scan moves on by one byte, so the loop still
// advances.
std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = u'_';
        std::size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            length = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
            cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            length = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < text.size()) {
            cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
                 (text[i + 3] & 0x3Fu);
            length = 4;
        }
        if (cp >= 0x10000) {
            // Code points from 0x10000 up need a surrogate pair: U+1F600 leaves 0xF600, whose
            // upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
            // The increment consumes the second half of the pair too: 0xD83D and 0xDE00 give
            // 0x10000 + 0xF400 + 0x200, which is U+1F600 again.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::int32_t IsoFailure(KitError& error, int code, std::string_view what) {
    return error.Set(kExceptionFailed, std::string(what) + ": " + iso_error_to_msg(code));
}

}  // namespace

// When iso_image_new fails, image_ stays null and folders_ stays empty. Valid reports this, and
// Add and BuildImage test image_ before they use either.
IsoTree::IsoTree(KitCallback callback, void* context, bool level2, bool joliet)
    : callback_(callback), context_(context), level2_(level2), joliet_(joliet) {
    if (iso_image_new("CDROM", &image_) < 0) image_ = nullptr;
    if (image_) {
        iso_image_set_ignore_aclea(image_, 1 | 2);
        iso_tree_set_follow_symlinks(image_, 1);
        folders_.push_back({iso_image_get_root(image_), {}, {}});
    }
}

IsoTree::~IsoTree() {
    // A stream still held here was built but not taken: TakeSource clears source_ when it gives
    // the stream away, so it is not freed twice.
    if (source_) burn_source_free(source_);
    if (image_) iso_image_unref(image_);
}

namespace {

// The image library's own check of a node name.
int NameError(const std::string& name) {
    // The limit counts UTF-8 bytes, not characters: a name of 128 two-byte letters has 256 bytes
    // and is too long.
    if (name.size() > 255) return static_cast<int>(ISO_RR_NAME_TOO_LONG);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return static_cast<int>(ISO_WRONG_ARG_VALUE);
    return 0;
}

}  // namespace

// A null source asks for a folder, and a parent of 0 means the root. The name is settled first,
// through the callback if it clashes, and the source is looked at after that, so error texts carry
// the final name.
std::int32_t IsoTree::Add(const char* source, std::string_view name, std::uintptr_t parent,
                          std::uintptr_t* node, KitError& error) {
    if (!image_) return error.Set(kExceptionFailed, "No image");
    Folder* folder = &folders_.front();
    if (parent) {
        const auto found = folderOfHandle_.find(parent);
        if (found == folderOfHandle_.end()) return error.Set(kExceptionFailed, "No such folder in the tree");
        folder = found->second;
    }
    std::string finalName(name);
    if (folder->names.contains(finalName)) {
        NameClashRecord record;
        record.joliet = joliet_ ? 1 : 0;
        if (joliet_) {
            record.SetJolietName(Utf8ToUtf16(finalName));
        } else {
            record.SetIsoName(finalName);
        }
        if (callback_) callback_(KitCallbackNumber::NameClash, context_, &record, nullptr);
        if (record.action != NameClashRecord::kActionRenamed) {
            return error.Set(kExceptionFailed, "Name already in the folder: " + finalName);
        }
        // The name that comes back is looked up once more but does not go to the callback again: a
        // second clash ends the Add.
        finalName = joliet_ ? Utf16ToUtf8(record.JolietName()) : record.IsoName();
        if (folder->names.contains(finalName))
            return IsoFailure(error, static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE), "Cannot add " + finalName);
    }
    if (const int bad = NameError(finalName)) return IsoFailure(error, bad, "Cannot add " + finalName);
    if (source) {
        // What the image library would refuse at once is refused now, not when the image is built.
        PendingFile file{finalName, {}, {}};
        // Stat fills place and info, and both stay with the queued entry: AddFile later reads the
        // file through place and copies its attributes from info.
        if (const int failure = sources_->Stat(source, file.place, file.info)) {
            const auto code = failure == EACCES ? ISO_FILE_ACCESS_DENIED : ISO_FILE_DOESNT_EXIST;
            return IsoFailure(error, static_cast<int>(code), "Cannot add " + finalName);
        }
        // A pipe or a device would go onto the disc as an empty node, or block its reader.
        if (!S_ISREG(file.info.st_mode))
            return error.Set(kExceptionFailed, "Cannot add " + finalName + ": " + NotARegularFile(source));
        // This can replace the access time in file.info, so it has to run before the entry is
        // moved into files_.
        if (jobSources_) {
            if (std::string change = jobSources_->TakeWithAccessTime(source, file.info); !change.empty())
                return error.Set(kExceptionSourceChanged, std::move(change));
        }
        // No refusal above has touched the folder, so a refused file does not block its name. The
        // handle is the address of the queued entry; it is not in folderOfHandle_, so a file given
        // as a parent is refused.
        files_.push_back(std::move(file));
        folder->files.push_back(files_.size() - 1);
        folder->names.insert(finalName);
        if (node) *node = reinterpret_cast<std::uintptr_t>(&files_.back());
        return kExceptionNone;
    }
    IsoDir* added = nullptr;
    // A folder cannot wait for BuildImage as files do: later Adds below it need its node as their
    // parent.
    const int result = iso_tree_add_new_dir(folder->dir, finalName.c_str(), &added);
    if (result < 0) return IsoFailure(error, result, "Cannot add " + finalName);
    folder->names.insert(finalName);
    folders_.push_back({added, {}, {}});
    const auto handle = reinterpret_cast<std::uintptr_t>(added);
    folderOfHandle_[handle] = &folders_.back();
    if (node) *node = handle;
    return kExceptionNone;
}

// A regular file is read through a stream of ours and gets the attributes the library's own
// node builder gives it, from the look taken when it was added; anything else is left to the
// library.
int IsoTree::AddFile(Iso_Dir* dir, const PendingFile& file) {
    const struct stat& info = file.info;
    if (!S_ISREG(info.st_mode))
        return iso_tree_add_new_node(image_, dir, file.name.c_str(), sources_->PathOf(file.place).c_str(),
                                     nullptr);
    IsoStream* stream = NewSourceFileStream(sources_, file.place, info);
    if (!stream) return ISO_OUT_OF_MEM;
    IsoFile* added = nullptr;
    const int result = iso_image_add_new_file(image_, dir, file.name.c_str(), stream, &added);
    if (result < 0) {
        // The stream passes to the new node on success; on failure the reference is still held
        // here and has to be dropped.
        iso_stream_unref(stream);
        return result;
    }
    auto* node = reinterpret_cast<IsoNode*>(added);
    iso_node_set_permissions(node, info.st_mode);
    iso_node_set_uid(node, info.st_uid);
    iso_node_set_gid(node, info.st_gid);
    iso_node_set_atime(node, info.st_atime);
    iso_node_set_mtime(node, info.st_mtime);
    iso_node_set_ctime(node, info.st_ctime);
    return result;
}

std::int32_t IsoTree::AddPendingFiles(KitError& error) {
    for (auto& folder : folders_) {
        // The indexes are sorted, not files_ itself, whose entries' addresses are in use as
        // handles. Files a, b and c are handed over as c, b, a, so each goes in ahead of the ones
        // before it.
        std::sort(folder.files.begin(), folder.files.end(),
                  [&](std::size_t a, std::size_t b) { return files_[a].name > files_[b].name; });
        for (const std::size_t index : folder.files) {
            const auto& file = files_[index];
            // A file removed since it was added is named now, not half-way through the write.
            if (const int gone = sources_->StillThere(file.place)) {
                const auto code = gone == EACCES ? ISO_FILE_ACCESS_DENIED : ISO_FILE_DOESNT_EXIST;
                sources_->ForgetListings();
                return IsoFailure(error, static_cast<int>(code), "Cannot add " + file.name);
            }
            const int result = AddFile(folder.dir, file);
            if (result < 0) return IsoFailure(error, result, "Cannot add " + file.name);
        }
        // With the list emptied, another BuildImage does not hand the same files to the library
        // twice. The entries in files_ stay, as handles point at them.
        folder.files.clear();
    }
    sources_->ForgetListings();
    return kExceptionNone;
}

// The queued files have to be in the tree before the stream is created, because the library lays
// out the image from the tree at that point. A file that cannot be added ends the build before the
// options are made.
std::int32_t IsoTree::BuildImage(std::uint32_t startAddress, std::int32_t level, bool, std::string_view label,
                                 std::string_view second, std::string_view third, KitError& error) {
    if (!image_) return error.Set(kExceptionFailed, "No image");
    if (const auto result = AddPendingFiles(error)) return result;
    iso_image_set_volume_id(image_, std::string(label).c_str());
    iso_image_set_publisher_id(image_, std::string(second).c_str());
    iso_image_set_application_id(image_, std::string(third).c_str());
    IsoWriteOpts* opts = nullptr;
    int result = iso_write_opts_new(&opts, 0);
    if (result < 0) return IsoFailure(error, result, "Image options");
    // A level of 2 or more is written as 2, a lower one as 1.
    iso_write_opts_set_iso_level(opts, level >= 2 ? 2 : 1);
    iso_write_opts_set_joliet(opts, joliet_ ? 1 : 0);
    iso_write_opts_set_rockridge(opts, 1);
    // Rock Ridge in its 1.10 form, whose entries carry no file serial numbers: the library
    // numbers folders in the order of their nodes' addresses in memory, so two trees of the
    // same files (each disc of a job builds its own) would give discs that differ in them.
    // Linux takes no inode number from the disc.
    iso_write_opts_set_rrip_version_1_10(opts, 1);
    // Block addresses inside the image count from this block of the disc, so the stream has to be
    // written at startAddress for its files to be found.
    iso_write_opts_set_ms_block(opts, startAddress);
    // A stream from an earlier build that no write took is released here, before its pointer is
    // overwritten.
    if (source_) burn_source_free(source_);
    source_ = nullptr;
    result = iso_image_create_burn_source(image_, opts, &source_);
    iso_write_opts_free(opts);
    if (result < 0) return IsoFailure(error, result, "Cannot build the image");
    size_ = static_cast<std::uint64_t>(source_->get_size(source_));

    return kExceptionNone;
}

burn_source* IsoTree::TakeSource() {
    if (!source_) return nullptr;
    // Fresh checksums are made for each stream taken. A call that finds no stream returns before
    // this and leaves those of the last write for the verification.
    checksums_ = std::make_shared<StreamChecksums>();
    burn_source* filled = FilledFifoSource(source_);
    // The wrappers are put on from the inside out, and where one of these two cannot be made the
    // stream goes on without it. The recorder comes last, so its checksums cover what the writer
    // receives.
    if (filled) source_ = filled;
    // The stream stops at the first file found changed: the disc fails, it gets no zeros.
    if (burn_source* stopping = StopsOnSourceFault(source_, sources_->Fault())) source_ = stopping;
    burn_source* recording = StreamChecksums::Recording(source_, checksums_);
    source_ = nullptr;
    return recording;
}

}  // namespace brisquel::burnkit
