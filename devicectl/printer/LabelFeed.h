#pragma once

#include <cstdint>

#include "driver/plugins/common/PortClaimMessage.h"

namespace brisquel::devicectl {

// What the printer's daemon says of the document of a label's spooler job: whether it went to
// the printer and, from a daemon that tells it, how it ended there.
struct LabelFeed {
    bool fed = false;        // a document of the job went to the printer
    bool endTold = false;    // the daemon tells how such a document ended (below)
    bool whole = false;      // it ended whole: all of its data, up to the print's end
    bool cutShort = false;   // it ended cut short: the printer has a part of it at most
    bool disturbed = false;  // another document or write reached the printer ahead of it or in its course
    // The daemon answered its filter's requests busy, or let them expire, unserved: a label the
    // spooler then ended unprinted failed for that, not at the spooler.
    bool unserved = false;
    // The daemon tells the printer's word on the label's print (below), once its session ended.
    bool printTold = false;
    bool printed = false;     // the printer printed it
    bool notPrinted = false;  // the printer reported it did not (a jam, a cancel, a failure)
    bool unheard = false;     // no word came from the printer on it

    // Still on its way, or from a daemon that does not tell.
    bool Ended() const { return whole || cutShort; }

    // From the value of the daemon's fed reply (driver/plugins/common/PortClaimMessage.h).
    static LabelFeed FromReply(std::uint32_t value) {
        LabelFeed feed;
        feed.fed = (value & driver::kFedToPrinter) != 0;
        feed.endTold = (value & driver::kFedTellsEnd) != 0;
        // Without the daemon's word on ends its end bits mean nothing. No daemon sets the
        // disturbed bit but one that means it, so it counts whatever else the reply says.
        if (feed.endTold && feed.fed) {
            feed.cutShort = (value & driver::kFedCutShort) != 0;
            feed.whole = !feed.cutShort && (value & driver::kFedEndedWhole) != 0;
        }
        feed.disturbed = (value & driver::kFedDisturbed) != 0;
        feed.unserved = (value & driver::kFedUnserved) != 0;
        feed.printTold = (value & driver::kFedTellsPrint) != 0 && feed.fed;
        if (feed.printTold) {
            feed.notPrinted = (value & driver::kFedNotPrinted) != 0;
            feed.unheard = !feed.notPrinted && (value & driver::kFedPrintUnheard) != 0;
            feed.printed = !feed.notPrinted && !feed.unheard && (value & driver::kFedPrinted) != 0;
        }
        return feed;
    }
};

}  // namespace brisquel::devicectl
