#pragma once

#include <span>

#include "sim/printer/decoder/StreamTokenizer.h"

namespace brisquel::sim::printer {

// Works out the print mode code (0, 1, 2, 4, 9 or 10) a page was made for from its own
// tokens, those from its page header up to the next one: the stream does not name the mode.
// Mode code 0 sweeps at speed code 3. The others place their columns 8 carriage units apart
// and shift successive passes by horizontal sub-positions of 8 / n units (n = 1, 2, 4, 8 for
// mode codes 1, 2, 4, 9), which shows as the spread of the print starts modulo 8 among the
// swaths of one head and direction. Mode code 10 prints the light inks with the colour head,
// so a swath reports dark-ink counts where the colour-head flag is clear, or light-ink counts
// where it is set. A page that uses fewer sub-positions than its mode has reads as a lower
// mode; a page without swaths reads as mode code 1.
unsigned InferModeCode(std::span<const StreamToken> pageTokens);

}  // namespace brisquel::sim::printer
