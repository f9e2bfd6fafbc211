#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <functional>

#include "ov/commands/workcopy/revisions.hpp"

namespace ov::workcopy {
namespace {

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
void write_into(archive* a, std::string& out) {
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* client, const void* buffer, size_t n) -> la_ssize_t {
        static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
}

// An archive written by libarchive in the format given, gzip-compressed unless `plain`.
std::string make_archive(const std::vector<Entry>& entries,
                         int format = ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, bool plain = false) {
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

TEST(RevisionArchive, KeepsRegularSpecFilesOnly) {
  const std::string long_name = std::string(150, 'd') + "/" + std::string(120, 'n') + ".toml";
  const std::vector<Entry> entries = {
      {"layers/", "", AE_IFDIR},
      {"layers/a.toml", "a = 1\n"},
      {long_name, "long\n"},
      {"l\xc3\xa4yers/\xc3\xa9.toml", "utf8\n"},
      {"link.toml", "", AE_IFLNK, "layers/a.toml"},
      {"hard.toml", "", AE_IFREG, "layers/a.toml", true},
      {"fifo.toml", "", AE_IFIFO},
      {"dup.toml", "first\n"},
      {"dup.toml", "second\n"},
      {"empty.toml", ""},
  };
  for (const int format : {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FORMAT_TAR_GNUTAR}) {
    auto tree = read_archive(make_archive(entries, format));
    ASSERT_TRUE(tree) << tree.error().full_text();
    const SpecTree want = {{"layers/a.toml", "a = 1\n"},
                           {long_name, "long\n"},
                           {"l\xc3\xa4yers/\xc3\xa9.toml", "utf8\n"},
                           {"dup.toml", "second\n"},
                           {"empty.toml", ""}};
    EXPECT_EQ(*tree, want) << format;
  }
}

TEST(RevisionArchive, Refusals) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"dot segment", make_archive({{"layers/a.toml", "x"}, {"./layers/b.toml", "y"}}),
       "archive contains an invalid path \"./layers/b.toml\""},
      {"parent segment", make_archive({{"../x.toml", "y"}}),
       "archive contains an invalid path \"../x.toml\""},
      {"not toml", make_archive({{"notes.txt", "y"}}),
       "archive contains an invalid path \"notes.txt\""},
      {"plain tar", make_archive({{"a.toml", "x"}}, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, true),
       "archive is not gzip-compressed"},
  };
  for (const auto& c : cases) {
    auto tree = read_archive(c.bytes);
    ASSERT_FALSE(tree) << c.name;
    EXPECT_EQ(tree.error().full_text(), c.message) << c.name;
  }
  EXPECT_FALSE(read_archive("not an archive at all"));
}

TEST(RevisionArchive, EmptyArchiveIsAnEmptyTree) {
  auto tree = read_archive(make_archive({}));
  ASSERT_TRUE(tree) << tree.error().full_text();
  EXPECT_TRUE(tree->empty());
}

TEST(RevisionArchive, GzipBombStopsAtTheLimit) {
  // 20 MiB of zeros compress to about 20 KiB; the reader stops at its limit.
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format(a, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED);
  archive_write_set_filter_option(a, "gzip", "compression-level", "1");
  std::string out;
  write_into(a, out);
  const la_int64_t size = std::int64_t{20} << 20;
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "bomb.toml");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, size);
  archive_write_header(a, entry);
  const std::string zeros(1 << 20, '\0');
  for (la_int64_t written = 0; written < size; written += static_cast<la_int64_t>(zeros.size()))
    archive_write_data(a, zeros.data(), zeros.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  ASSERT_LT(out.size(), std::size_t{1} << 20);
  auto tree = read_archive(out, std::int64_t{8} << 20);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().full_text(), "archive is larger than 8388608 bytes uncompressed");
  EXPECT_TRUE(read_archive(out, std::int64_t{32} << 20));
}

}  // namespace
}  // namespace ov::workcopy
