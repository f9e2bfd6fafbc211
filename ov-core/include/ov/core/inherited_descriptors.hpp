#pragma once
// The descriptors the process was started with: its standard streams, and any other its caller
// opened for it (a shell's `3>> file`). A path the user types for the program to write that leads
// to one of them means that descriptor, and the bytes go through it as the caller set it up
// (`PendingFile::begin_typed`). A descriptor is told by the file it is open on (device and
// inode), never by how a path spells it ("/dev/stdout", "/proc/self/fd/1", "/dev/fd/3", a link
// to one of them, or the file's own name).

#include <sys/stat.h>

namespace ov::lib {

// Takes the descriptors open now for those the process was started with, each with the file it
// is open on, so that a number the process later closes and opens again on a file of its own is
// never taken for one of them. Called first thing in main, before anything is opened. Until it
// is called, or where the open descriptors cannot be listed (no /proc), the standard descriptors
// 0, 1 and 2 stand for them, as they are at each look.
void remember_inherited_descriptors();

// The lowest descriptor the process was started with that is still open on the same file as
// then, that is open on `file` (as fstat tells it), and that is open for writing; -1 when none.
int inherited_descriptor_for(const struct stat& file);

}  // namespace ov::lib
