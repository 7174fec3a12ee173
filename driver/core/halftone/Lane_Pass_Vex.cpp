// The vector pass for processors with AVX2: the steps of the baseline build, encoded with three
// operands so that no value is copied before it is overwritten. Built with those instructions
// enabled and run only where the processor reports them.
#include "driver/core/halftone/Lane_Runner.h"

#if defined(__AVX2__)

namespace brisquel::core::halftone {

void Lane_Pass_Vex(Lane_Job& job) {
    Run_Lanes<Multiply_Shares>(job);
}

}  // namespace brisquel::core::halftone

#endif
