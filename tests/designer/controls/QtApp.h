#pragma once

namespace brisquel::test {

// The test program's one QApplication (offscreen), made before the first test.
void EnsureQtApp();

}  // namespace brisquel::test
