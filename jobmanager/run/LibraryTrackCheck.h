#pragma once

#include "jobmanager/run/GoValidation.h"

class CRondelineDLL;

namespace brisquel::jobmanager {

// The tracks as the burner and the project editor will judge them: the library's own answers
// for each file (dllIsAudioFileSupported, dllGetAudioFileSize), taken as the editor takes
// them. A library not loaded finds every file unreadable. The library must outlive the check.
AudioTrackCheck LibraryTrackCheck(CRondelineDLL& dll);

}  // namespace brisquel::jobmanager
