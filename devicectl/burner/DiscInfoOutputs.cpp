#include "devicectl/burner/DiscInfoOutputs.h"

#include "devicectl/exports/ExportBoundary.h"

namespace rondelinectrl {

void PassDiscInfo(CDVDBurnerGrabber& burner, const DiscInfoOutputs& out) {
    // The reading fills only what it finds on the disc: a number it does not reach keeps the
    // caller's value, as if it had been written in place.
    DiscInfo info;
    if (out.hasData) info.hasData = *out.hasData;
    if (out.volumeSerial) info.serial = *out.volumeSerial;
    if (out.discBytes) info.sizeBytes = *out.discBytes;
    if (out.trackCount) info.trackCount = *out.trackCount;
    burner.GetDiscInfo(info);
    SetOutput(out.hasData, info.hasData);
    SetOutput(out.volumeSerial, info.serial);
    CopyText(info.path, out.drivePath, out.drivePathCapacity);
    CopyText(info.label, out.volumeLabel, out.volumeLabelCapacity);
    SetOutput(out.discBytes, info.sizeBytes);
    CopyText(info.timeStamp, out.timeStamp, out.timeStampCapacity);
    CopyText(info.artist, out.cdTextArtist, out.cdTextArtistCapacity);
    CopyText(info.title, out.cdTextTitle, out.cdTextTitleCapacity);
    SetOutput(out.trackCount, info.trackCount);
}

}  // namespace rondelinectrl
