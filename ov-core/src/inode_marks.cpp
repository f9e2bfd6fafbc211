/*
 * Reads the immutable and append-only flags of an open file through FS_IOC_GETFLAGS and names them
 * as chattr does; when both flags are set, immutable is reported.
 */
#include "inode_marks.hpp"

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace ov::lib {

InodeMark inode_mark(int fd) {
  int flags = 0;
  if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return InodeMark::none;
  if ((flags & FS_IMMUTABLE_FL) != 0) return InodeMark::immutable;
  if ((flags & FS_APPEND_FL) != 0) return InodeMark::append_only;
  return InodeMark::none;
}

std::string_view mark_word(InodeMark mark) {
  return mark == InodeMark::immutable ? "immutable" : "append-only";
}

char mark_letter(InodeMark mark) { return mark == InodeMark::immutable ? 'i' : 'a'; }

}  // namespace ov::lib
