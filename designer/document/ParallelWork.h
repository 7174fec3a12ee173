#pragma once

#include <functional>

namespace brisquel::designer {

// The cores this process may run on (at least 1).
unsigned UsableCores();

// Runs work(0) .. work(count - 1) on up to `threads` threads, the caller's among them, each
// taking the next item as it is free; returns when all are done.
void RunParallel(int count, unsigned threads, const std::function<void(int)>& work);

}  // namespace brisquel::designer
