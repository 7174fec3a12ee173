#pragma once

namespace brisquel::designer {

// A seek button's value after one step: value + step (value - step when negated), then kept
// within minimum..maximum. The sum is formed without overflow however long the button is held.
int SeekStep(int value, int step, bool negate, int minimum, int maximum);

}  // namespace brisquel::designer
