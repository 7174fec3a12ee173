#pragma once

namespace brisquel::jobmanager {

class RunSettings;
class UnitQueue;

// The Tools menu's switches and the queue drag's drop, as the program applies them. After
// each switch the program shows or hides the active unit's queue list with its toolbar (as
// the result says), then runs UpdateJobType and the wizard picture. GUI thread.

// Enable Queue: "Queue" = 1. Returns true: show the queue list.
bool OnToolsEnablequeue(RunSettings& settings);

// Enable Wizard: clears the Enable box of every row of the active queue (null: none) but
// selectedRow, "Queue" = 0. Returns false: hide the queue list.
bool OnToolsEnablewizard(RunSettings& settings, UnitQueue* queue, int selectedRow);

// Enable Advanced Features: "Advanced" turns from 0 to 1, or from anything else to 0.
// Returns the new value.
int OnToolsEnableadvancedfeatures(RunSettings& settings);

// A row drag of a queue list, from its begin notification to the button's release.
struct QueueDrag {
    const void* list = nullptr;  // the list the drag started from
    int dragRow = -1;
    int dropRow = -1;  // the row last marked under the cursor; -1 none
    bool dragging = false;
};

// The release: when the button went up over the drag's own list, moves the drag row to the
// drop row through MoveRow (which refuses a drop row of -1); anywhere else nothing moves.
// Ends the drag in every case.
void EndQueueDrag(QueueDrag& drag, const void* releasedOver, UnitQueue& queue);

}  // namespace brisquel::jobmanager
