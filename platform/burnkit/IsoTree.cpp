#include "platform/burnkit/IsoTree.h"

#include <libisofs/libisofs.h>
#include "platform/burnkit/Libburn.h"

namespace brisquel::burnkit {

namespace {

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

IsoTree::IsoTree(KitCallback callback, void* context, bool level2, bool joliet)
    : callback_(callback), context_(context), level2_(level2), joliet_(joliet) {
    if (iso_image_new("CDROM", &image_) < 0) image_ = nullptr;
    if (image_) {
        iso_image_set_ignore_aclea(image_, 1 | 2);
        iso_tree_set_follow_symlinks(image_, 1);
    }
}

IsoTree::~IsoTree() {
    if (source_) burn_source_free(source_);
    if (image_) iso_image_unref(image_);
}

std::int32_t IsoTree::Add(const char* source, std::string_view name, std::uintptr_t parent,
                          std::uintptr_t* node, KitError& error) {
    if (!image_) return error.Set(kExceptionFailed, "No image");
    IsoDir* dir = parent ? reinterpret_cast<IsoDir*>(parent) : iso_image_get_root(image_);
    // The add itself finds a clash (one pass over the folder, not two); only then is the
    // name renamed through the callback and added again.
    auto add = [&](const std::string& text) {
        if (source) {
            IsoNode* added = nullptr;
            const int result = iso_tree_add_new_node(image_, dir, text.c_str(), source, &added);
            if (result >= 0 && node) *node = reinterpret_cast<std::uintptr_t>(added);
            return result;
        }
        IsoDir* added = nullptr;
        const int result = iso_tree_add_new_dir(dir, text.c_str(), &added);
        if (result >= 0 && node) *node = reinterpret_cast<std::uintptr_t>(added);
        return result;
    };
    std::string finalName(name);
    int result = add(finalName);
    if (result == static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE)) {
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
        finalName = joliet_ ? Utf16ToUtf8(record.JolietName()) : record.IsoName();
        result = add(finalName);
    }
    if (result < 0) return IsoFailure(error, result, "Cannot add " + finalName);
    return kExceptionNone;
}

std::int32_t IsoTree::BuildImage(std::uint32_t startAddress, std::int32_t level, bool, std::string_view label,
                                 std::string_view second, std::string_view third, KitError& error) {
    if (!image_) return error.Set(kExceptionFailed, "No image");
    iso_image_set_volume_id(image_, std::string(label).c_str());
    iso_image_set_publisher_id(image_, std::string(second).c_str());
    iso_image_set_application_id(image_, std::string(third).c_str());
    IsoWriteOpts* opts = nullptr;
    int result = iso_write_opts_new(&opts, 0);
    if (result < 0) return IsoFailure(error, result, "Image options");
    iso_write_opts_set_iso_level(opts, level >= 2 ? 2 : 1);
    iso_write_opts_set_joliet(opts, joliet_ ? 1 : 0);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_ms_block(opts, startAddress);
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
    checksums_ = std::make_shared<StreamChecksums>();
    burn_source* recording = StreamChecksums::Recording(source_, checksums_);
    source_ = nullptr;
    return recording;
}

}  // namespace brisquel::burnkit
