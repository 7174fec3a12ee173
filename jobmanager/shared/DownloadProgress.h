#pragma once

#include <optional>

namespace brisquel::appshared {

// What a download reports to and asks of its progress window (CDownload, driven from the
// download's thread through the GUI bridge). Called on the downloading thread.
class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;
    // Before the first byte: the window is shown.
    virtual void Begin() {}
    // Percent done (0..100), or nothing when the server did not say how large the file is.
    virtual void SetProgress(std::optional<unsigned> percent) = 0;
    // True once the user pressed Cancel; the download then stops.
    virtual bool Cancelled() const = 0;
    // After the last byte or a failure: the window is hidden and closed.
    virtual void End() {}
};

}  // namespace brisquel::appshared
