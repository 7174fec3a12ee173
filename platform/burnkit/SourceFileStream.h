#pragma once

#include <sys/stat.h>

#include <string>

struct iso_stream;

namespace brisquel::burnkit {

// The contents of a regular file on disk as an image library stream. The library asks for
// one 2 KiB block at a time; its own file stream makes a system call for each, this one reads
// the file in large pieces and hands the blocks out of memory. The stream tells the library
// the file's device and inode as the library's own stream would, so that files keep their
// order in the image and a file added twice is still stored once.
//
// The file's size is the one in info (taken when the image was built); a file that has grown
// or shrunk since is reported to the library when it is opened, as its own stream does.
// Returns a stream with one reference for the caller, or null when out of memory.
iso_stream* NewSourceFileStream(std::string path, const struct stat& info);

}  // namespace brisquel::burnkit
