// Feeds foreign bytes to the identifier-list arithmetic, both as one list and as the lists
// of a "Shell IDList Array" block. Checks what must hold for any input: nothing reads past
// the data, copies keep size and item count, joining adds the item counts, and every single
// item taken out is a valid one-item list.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jobmanager/controls/CCF_ShellIDList.h"
#include "jobmanager/controls/CShellPidl.h"
#include "platform/archive/Reader.h"

namespace {

using namespace brisquel;
using namespace brisquel::controls;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void Exercise(PidlView pidl, PidlView other) {
    const std::size_t size = CShellPidl::GetPidlSize(pidl);
    const std::size_t count = CShellPidl::GetItemCount(pidl);
    Check(size <= pidl.size());
    const Pidl copy = CShellPidl::CopyPidl(pidl);
    Check(copy.size() == size);
    Check(CShellPidl::GetItemCount(copy) == count);
    if (size == 0) {
        Check(CShellPidl::CopyLastItemID(pidl).empty());
        Check(CShellPidl::CopyItemID(pidl, 1).empty());
        return;
    }
    for (std::size_t n = 0; n <= count + 1 && n < 64; ++n) {
        const Pidl item = CShellPidl::CopyItemID(pidl, n);
        Check(count == 0 ? item.empty() : CShellPidl::GetItemCount(item) == 1);
        CShellPidl::ItemNameOf(item);
        CShellPidl::ItemKindOf(item);
    }
    Check(CShellPidl::GetItemCount(CShellPidl::ParentPidl(pidl)) == (count == 0 ? 0 : count - 1));
    if (CShellPidl::GetPidlSize(other) != 0) {
        const Pidl joined = CShellPidl::ConcatPidls(pidl, other);
        Check(CShellPidl::GetItemCount(joined) == count + CShellPidl::GetItemCount(other));
    }
    for (PidlView rest = pidl; CShellPidl::GetItemCount(rest) > 0; rest = CShellPidl::GetNextItemID(rest))
        Check(CShellPidl::GetPidlSize(rest) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Exercise(bytes, bytes.subspan(size / 2));
    archive::Reader reader(bytes);
    CCF_ShellIDList list;
    if (list.Load(reader))
        for (std::size_t i = 0; i < list.GetCount(); ++i) Exercise(*list.GetPidl(i), *list.GetPidl(0));
    return 0;
}
