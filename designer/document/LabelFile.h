#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "designer/document/DataField.h"
#include "designer/document/DrawObj.h"
#include "designer/document/LabelLayout.h"
#include "designer/document/PaperInfo.h"

namespace brisquel::designer {

using ObjectList = std::vector<std::unique_ptr<CDrawObj>>;

inline constexpr int kAreaCount = 3;

// Everything one label file stores.
struct LabelContent {
    std::string tag{kLabelTag};
    std::optional<std::int32_t> templateIndex;                    // absent in "Glimmerpad_1.5" files
    double outerDiameter = 0, innerDiameter = 0, bandHeight = 0;  // inches
    std::array<PAPERINFO, kAreaCount> papers;
    std::array<ObjectList, kAreaCount> objects;
    DataFieldList dataFields;
};

// An object list: a count, then each object with its class tag. The same encoding carries
// objects on the clipboard, where the layout is always the full one.
void WriteObjectList(archive::Writer& out, const ObjectList& objects);
ObjectList ReadObjectList(archive::Reader& in, LabelLayout layout);
// Lets the reader accept exactly the three object classes, schema 0.
void AllowObjectClasses(archive::Reader& in);

// The whole label file. The writer always writes the tag "Glimmerpad_1.7" and the full layout.
std::vector<std::uint8_t> WriteLabelFile(const LabelContent& content);

enum class LabelReadResult { Read, Declined, Failed };

// Asked, with the system's question, whether a file whose tag is not the designer's should
// be read anyway. No prompter means no.
using ForeignFilePrompter = std::function<bool(const std::string& question)>;

inline constexpr const char* kForeignFileQuestion =
    "This file does not appear to be a Glimmerpad compatible file!\r\nTry to load anyway?";

// Reads a label file into `content`. Declined: the tag was foreign and the prompter said no
// (content holds only the tag). Failed: the file is damaged; `error` says why and `content`
// must be thrown away. An empty file reads as an empty label.
LabelReadResult ReadLabelFile(std::span<const std::uint8_t> bytes, const ForeignFilePrompter& prompter,
                              LabelContent& content, std::string* error = nullptr);

}  // namespace brisquel::designer
