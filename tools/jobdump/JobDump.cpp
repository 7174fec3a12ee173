/*
 * Turns job manager files into readable text, picking a reader by extension. Job and queue files
 * are decoded field by field from a byte reader and printed as they are read, so the output stops
 * where reading fails. Project files are parsed whole into a tree, an album or both, and then
 * whatever was parsed is printed before any fault line. Text values from the file pass through one
 * quoting helper, so a line break inside a value cannot split an output line.
 */
#include "tools/jobdump/JobDump.h"

#include "common/ReadFileBytes.h"
#include "jobmanager/jobs/JobFileFields.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "platform/archive/Reader.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace brisquel::jobmanager {
namespace {

// A quote or backslash gets a backslash in front and is then added itself by the last branch, so
// a"b prints as "a\"b". Carriage returns and line feeds become \r and \n; other characters pass
// unchanged.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string LowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can give.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Prints the stored fields of one job as they are read; false at the first fault.
bool DumpJobFields(archive::Reader& reader, JobFileVersion version, std::ostream& out,
                   std::string_view indent) {
    // The record only receives the values and is dropped on return; the printing happens in the
    // two callbacks, one for numbers and one for strings.
    JobRecord job;
    VisitStoredFields(
        job, version,
        [&](std::string_view name, std::int32_t& value) {
            value = reader.ReadI32();
            // Tested after the read, so the value of a failed read is not printed as if it came
            // from the file.
            if (!reader.Failed()) out << indent << name << " = " << value << '\n';
        },
        [&](std::string_view name, std::string& value) {
            value = reader.ReadString();
            if (!reader.Failed()) out << indent << name << " = " << Quoted(value) << '\n';
        });
    return !reader.Failed();
}

DumpResult DumpArchive(const std::string& bytes, bool queue, std::ostream& out) {
    // The span does not own the data, so bytes must outlive the reader.
    archive::Reader reader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::string tag = reader.ReadString();
    if (reader.Failed()) {
        out << "malformed: " << reader.Error() << '\n';
        return DumpResult::kMalformed;
    }
    auto version = VersionOfTag(tag);
    out << (queue ? "queue file, tag " : "job file, tag ") << Quoted(tag);
    // The version named here must match the fallback given to DumpJobFields below.
    if (!version) out << " (unknown; read as " << kJobFileTag10 << ")";
    out << '\n';
    bool ok = true;
    if (!queue) {
        ok = DumpJobFields(reader, version.value_or(JobFileVersion::k10), out, "  ");
    } else {
        std::int32_t count = reader.ReadI32();
        if (!reader.Failed()) out << "rows = " << count << '\n';
        // A count larger than the file can fill ends at the first row that fails to read.
        for (std::int32_t row = 0; ok && !reader.Failed() && row < count; ++row) {
            out << "row " << row + 1 << '\n';
            ok = DumpJobFields(reader, version.value_or(JobFileVersion::k10), out, "  ");
        }
        // Catches a failure to read the count itself: the loop is then skipped with ok still true.
        ok = ok && !reader.Failed();
    }
    if (!ok) {
        out << "malformed: " << reader.Error() << '\n';
        return DumpResult::kMalformed;
    }
    // Leftover bytes are reported but do not make the file malformed.
    if (!reader.AtEnd()) out << "(" << reader.Remaining() << " bytes after the last field are not read)\n";
    return DumpResult::kOk;
}

void DumpTree(const DataTree& tree, std::ostream& out) {
    out << "disc " << Quoted(tree.RootText()) << ", " << tree.TotalBytes() << " bytes on the disc\n";
    // Iterative walk: the depth of a tree is not limited by the stack.
    std::vector<std::pair<DataTree::ItemId, std::size_t>> open{{DataTree::kRoot, 0}};
    while (!open.empty()) {
        auto& [folder, next] = open.back();
        const auto& children = tree.item(folder).children;
        if (next == children.size()) {
            open.pop_back();
            continue;
        }
        // next is advanced before a subfolder is pushed, because emplace_back may move the
        // vector's storage and leave folder and next dangling.
        DataTree::ItemId id = children[next++];
        const DataTree::Item& item = tree.item(id);
        // Past a few levels the depth is printed as a number, so that a deep tree does not
        // print a square number of blanks.
        constexpr std::size_t kMaxIndentLevels = 32;
        // The stack size is the item's depth: children of the root get 2 blanks, and level 33 gets
        // 64 blanks and "[level 33] ".
        std::string indent(2 * std::min(open.size(), kMaxIndentLevels), ' ');
        if (open.size() > kMaxIndentLevels) indent += "[level " + std::to_string(open.size()) + "] ";
        if (item.isFile) {
            out << indent << "file " << Quoted(item.text) << " from " << Quoted(item.path) << ", "
                << item.countedBytes << " bytes\n";
        } else {
            out << indent << "folder " << Quoted(item.text) << '\n';
            open.emplace_back(id, 0);
        }
    }
}

void DumpAlbum(const AudioAlbum& album, std::ostream& out) {
    out << "album " << Quoted(album.GetAlbumTitle()) << " by " << Quoted(album.GetAlbumAuthor()) << ", "
        << album.GetTrackCount() << " tracks\n";
    int number = 1;
    for (const TRACKINFO& t : album.Tracks()) {
        out << "  track " << number++ << ": name " << Quoted(t.name) << ", time " << Quoted(t.time)
            << ", title " << Quoted(t.title) << ", author " << Quoted(t.author) << ", size " << t.size
            << ", path " << Quoted(t.path) << '\n';
    }
}

}  // namespace

DumpResult DumpFile(const std::filesystem::path& path, std::ostream& out, std::string* error) {
    const std::string ext = LowerExtension(path);
    // Checked before reading, so a file of another type is never opened.
    if (ext != ".vkj" && ext != ".vkq" && ext != ".vka" && ext != ".vkd" && ext != ".vkm") {
        *error = "Unknown file type: " + path.string() + " (expected .vkj, .vkq, .vka, .vkd or .vkm)";
        return DumpResult::kUnknownType;
    }
    std::string bytes;
    if (!ReadFileBytes(path, &bytes, error)) return DumpResult::kCannotRead;

    if (ext == ".vkj" || ext == ".vkq") return DumpArchive(bytes, ext == ".vkq", out);

    if (ext == ".vka") {
        CAudioProjectFile project;
        bool complete = project.ReadText(bytes);
        DumpAlbum(project, out);
        if (complete) return DumpResult::kOk;
        out << "malformed: the file ends before its last track\n";
        return DumpResult::kMalformed;
    }

    DataTree tree;
    if (ext == ".vkd") {
        bool valid = CDataProjectFile::ReadText(bytes, &tree);
        DumpTree(tree, out);
        if (valid) return DumpResult::kOk;
        out << "malformed: the data tree is incomplete or holds an unknown keyword\n";
        return DumpResult::kMalformed;
    }

    CMixedProjectFile project;
    bool dataValid = false;
    bool complete = project.ReadText(bytes, &tree, &dataValid);
    DumpTree(tree, out);
    DumpAlbum(project, out);
    // The two faults are independent, so both lines can appear, and either one makes the result
    // kMalformed.
    if (!dataValid) out << "malformed: the data tree is incomplete or holds an unknown keyword\n";
    if (!complete) out << "malformed: the file ends before its last track\n";
    return dataValid && complete ? DumpResult::kOk : DumpResult::kMalformed;
}

}  // namespace brisquel::jobmanager
