#pragma once

#include <sys/stat.h>

#include <memory>

#include "platform/burnkit/SourceFiles.h"

struct iso_stream;

namespace brisquel::burnkit {

// The contents of a regular file on disk as an image library stream. The library asks for
// one 2 KiB block at a time; its own file stream makes a system call for each, this one reads
// the file in large pieces and hands the blocks out of memory. A file smaller than one piece
// is read whole when it is opened, and closed at once: one open, one read and one close for
// each small file, through its folder's descriptor. The streams of one image share one
// buffer for that, since the library reads its files one after another. The stream tells the
// library the file's device and inode as the library's own stream would, so that files keep
// their order in the image and a file added twice is still stored once.
//
// The file's size, modification and change times and identity are those in info (taken when
// the file was added), and stay so: the library's call to update the size keeps them. The file
// is looked at (fstat) when it is opened and when its last byte goes out; a file that differs
// then, that ends early or cannot be read fails the library's call and is noted, named, as the
// tree's source fault (SourceFiles::Fault): the library would fill the rest of the file with
// zeros, and the image is not written on with them. The bytes read are digested as they come,
// and with the run's record of its sources (SourceFiles::Record) held to the digest of the
// run's first read of the file before the last of them goes out: other bytes are noted and
// fail the call the same way, named.
// Returns a stream with one reference for the caller, or null when out of memory.
iso_stream* NewSourceFileStream(std::shared_ptr<SourceFiles> folders, SourceFiles::Place place,
                                const struct stat& info);

}  // namespace brisquel::burnkit
