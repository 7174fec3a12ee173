#pragma once

namespace brisquel::test {

// The process's QApplication (offscreen under CTest) lives in a global test environment:
// made before the first test and destroyed after the last, while Qt's own globals still
// exist. Tests that need widgets call this to be sure it is there.
void EnsureQtApp();

}  // namespace brisquel::test
