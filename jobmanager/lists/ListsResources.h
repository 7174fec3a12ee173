#pragma once

namespace brisquel::lists {

// Registers the controls' pictures (":/jobmanager/lists/..."). The library is static, so its
// resources are registered by this call rather than by a static initialiser the linker may
// drop. Idempotent.
void LoadListsResources();

}  // namespace brisquel::lists
