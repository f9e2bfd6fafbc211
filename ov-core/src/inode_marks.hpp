#pragma once
// The marks `chattr` sets that keep a folder from taking or giving up entries, or a file from
// being replaced, as the writers name them in their refusals.

#include <string_view>

namespace ov::lib {

enum class InodeMark : unsigned char { none, immutable, append_only };

// The mark of the open file or folder (FS_IOC_GETFLAGS); none where the file system keeps no such
// marks or `fd` cannot be asked (a descriptor opened with O_PATH, or none at all).
InodeMark inode_mark(int fd);

// "immutable" or "append-only", as chattr's manual names the mark.
std::string_view mark_word(InodeMark mark);

// The letter chattr sets (+i, +a) and clears (-i, -a) the mark by.
char mark_letter(InodeMark mark);

}  // namespace ov::lib
