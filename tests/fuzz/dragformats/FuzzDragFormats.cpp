// Feeds the bytes of a drag to every reader of the drag formats. The first byte chooses the
// reader. Checks what must hold for any input: nothing reads past the data, a list of
// identifier lists that loads stores back into a block that loads to the same lists, file
// descriptors fit in the data, and a drag-image block survives a write and read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jobmanager/controls/CCF_DBFolderList.h"
#include "jobmanager/controls/CCF_FileGroupDescriptor.h"
#include "jobmanager/controls/CCF_RightMenu.h"
#include "jobmanager/controls/CCF_ShellIDList.h"
#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CCF_WebSites.h"
#include "jobmanager/controls/DragImageBlock.h"

namespace {

using namespace brisquel;
using namespace brisquel::controls;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void ShellIdList(std::span<const std::uint8_t> data) {
    archive::Reader reader(data);
    CCF_ShellIDList list;
    if (!list.Load(reader)) {
        Check(list.GetCount() == 0);
        return;
    }
    Check(list.GetCount() >= 1);
    if (list.GetCount() < 2) return;
    archive::Writer writer;
    list.Store(writer);
    archive::Reader again(writer.Bytes());
    CCF_ShellIDList copy;
    Check(copy.Load(again));
    Check(copy.GetCount() == list.GetCount());
    for (std::size_t i = 0; i < list.GetCount(); ++i) Check(*copy.GetPidl(i) == *list.GetPidl(i));
}

void FileGroup(std::span<const std::uint8_t> data) {
    archive::Reader reader(data);
    CCF_FileGroupDescriptor group;
    if (group.Load(reader))
        Check(4 + group.Descriptors().size() * CCF_FileGroupDescriptor::kDescriptorSize <= data.size());
    for (const auto& descriptor : group.Descriptors())
        Check(CCF_FileGroupDescriptor::FileName(descriptor).size() < CCF_FileGroupDescriptor::kNameSize + 1);
}

void ImageBlock(std::span<const std::uint8_t> data) {
    const auto block = DragImageBlock::Read(data);
    if (!block) return;
    Check(8 + block->rows.size() * 40 <= data.size());
    const auto bytes = block->Write();
    const auto again = DragImageBlock::Read(bytes);
    Check(again && again->rows == block->rows && again->viewType == block->viewType);
}

template <typename T>
void Plain(std::span<const std::uint8_t> data) {
    archive::Reader reader(data);
    T object;
    object.Load(reader);
    Check(reader.Position() <= data.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> data(bytes + 1, size - 1);
    switch (bytes[0] % 7) {
        case 0:
            Plain<CCF_String>(data);
            break;
        case 1:
            ShellIdList(data);
            break;
        case 2:
            FileGroup(data);
            break;
        case 3:
            ImageBlock(data);
            break;
        case 4:
            Plain<CCF_WebSites>(data);
            break;
        case 5:
            Plain<CCF_DBFolderList>(data);
            break;
        default:
            Plain<CCF_RightMenu>(data);
            break;
    }
    return 0;
}
