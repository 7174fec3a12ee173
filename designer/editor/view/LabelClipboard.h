#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "designer/document/LabelFile.h"
#include "designer/editor/view/ActionView.h"

namespace brisquel::designer {

// The designer's private clipboard format: the archive of an object list (a count, then each
// object with its class) in the full layout, as a label file stores one.
inline constexpr const char* kLabelClipboardMime = "application/x-glimmerpad-objects";

std::vector<std::uint8_t> EncodeClipboardObjects(const ObjectPtrList& objects);
// Reads the bytes with the archive's bounds and only the three object classes. Nothing when
// any part fails or bytes are left over: a paste then adds nothing.
std::optional<ObjectList> DecodeClipboardObjects(std::span<const std::uint8_t> bytes);

}  // namespace brisquel::designer
