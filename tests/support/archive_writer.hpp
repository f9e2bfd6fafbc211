#pragma once
// Revision archives as the platform serves them, written with libarchive, for tests of the
// archive reader and of the commands that download revisions.

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ov::testing {

struct Entry {
  Entry(std::string p, std::string d = {}, unsigned t = AE_IFREG, std::string l = {},
        bool h = false)
      : path(std::move(p)), data(std::move(d)), type(t), link(std::move(l)), hard(h) {}
  std::string path;
  std::string data;
  unsigned type;
  std::string link;  // symbolic or hard link target
  bool hard;
};

// Opens the writer so that its output is appended to `out`.
inline void write_into(archive* a, std::string& out) {
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* client, const void* buffer, size_t n) -> la_ssize_t {
        static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
}

// An archive written by libarchive in the format given, gzip-compressed unless `plain`.
inline std::string make_archive(const std::vector<Entry>& entries,
                                int format = ARCHIVE_FORMAT_TAR_PAX_RESTRICTED,
                                bool plain = false) {
  archive* a = archive_write_new();
  if (!plain) archive_write_add_filter_gzip(a);
  archive_write_set_format(a, format);
  std::string out;
  write_into(a, out);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0644);
    if (e.hard)
      archive_entry_set_hardlink(entry, e.link.c_str());
    else if (e.type == AE_IFLNK)
      archive_entry_set_symlink(entry, e.link.c_str());
    archive_entry_set_size(
        entry, e.type == AE_IFREG && !e.hard ? static_cast<la_int64_t>(e.data.size()) : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.hard) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// A gzip-compressed tar archive of the files: path to bytes.
inline std::string archive_of(const std::map<std::string, std::string>& files) {
  std::vector<Entry> entries;
  for (const auto& [path, data] : files) entries.emplace_back(path, data);
  return make_archive(entries);
}

}  // namespace ov::testing
