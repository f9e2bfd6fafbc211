#pragma once
// The descriptors the process was started with: its standard streams, and any other its caller
// opened for it (a shell's `3>> file`). A path the user types for the program to write that names
// one of them, through a link of the process's own table of descriptors (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N with the process's own PID, or a link to
// one of them), means that descriptor, and the bytes go through it as the caller set it up
// (`PendingFile::begin_typed`). A path that names the file itself is the file, whatever
// descriptor is open on it (a script's `exec 9>> f; flock 9` on the file it then has replaced).

#include <sys/stat.h>

namespace ov::lib {

// Takes the descriptors open now for those the process was started with, each with the file it
// is open on, so that a number the process later closes and opens again on a file of its own is
// never taken for one of them. Called first thing in main, before anything is opened. Until it
// is called, or where the open descriptors cannot be listed (no /proc), the standard descriptors
// 0, 1 and 2 stand for them, as they are at each look.
void remember_inherited_descriptors();

// Whether `fd` is one of the descriptors the process was started with, still open on the same
// file as then, and open for writing.
bool inherited_for_writing(int fd);

}  // namespace ov::lib
