#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "ov/commands/workcopy/revisions.hpp"
#include "archive_writer.hpp"
#include "scratch_dir.hpp"
#include "shell_output.hpp"

namespace ov::workcopy {
namespace {

using testing::Entry;
using testing::make_archive;
using testing::write_into;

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
      {"empty.toml", ""},
  };
  for (const int format : {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FORMAT_TAR_GNUTAR}) {
    auto tree = read_archive(make_archive(entries, format));
    ASSERT_TRUE(tree) << tree.error().full_text();
    const SpecTree want = {{"layers/a.toml", "a = 1\n"},
                           {long_name, "long\n"},
                           {"l\xc3\xa4yers/\xc3\xa9.toml", "utf8\n"},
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

TEST(RevisionArchive, EntriesThatWouldNotEachBeOneFileAreRefused) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::string message;
  };
  const Case cases[] = {
      {"two names that are not UTF-8",
       {{"layers/a.toml", "a"}, {"layers/\xff.toml", "x"}, {"layers/\xfe.toml", "y"}},
       "archive contains a path that is not UTF-8 \"layers/\xef\xbf\xbd.toml\""},
      {"one name that is not UTF-8",
       {{"l\xc3\xa4yers/\xe9.toml", "x"}},
       "archive contains a path that is not UTF-8 \"l\xc3\xa4yers/\xef\xbf\xbd.toml\""},
      {"a cut sequence",
       {{"layers/\xc3.toml", "x"}},
       "archive contains a path that is not UTF-8 \"layers/\xef\xbf\xbd.toml\""},
      {"an encoded surrogate",
       {{"layers/\xed\xa0\x80.toml", "x"}},
       "archive contains a path that is not UTF-8 "
       "\"layers/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.toml\""},
      {"one path twice",
       {{"dup.toml", "first\n"}, {"a.toml", "a"}, {"dup.toml", "second\n"}},
       "archive contains the path \"dup.toml\" twice"},
      {"one path twice, non-ASCII",
       {{"\xc3\xa9.toml", "1"}, {"\xc3\xa9.toml", "2"}},
       "archive contains the path \"\xc3\xa9.toml\" twice"},
      {"a long path twice",
       {{std::string(150, 'd') + "/n.toml", "1"}, {std::string(150, 'd') + "/n.toml", "2"}},
       "archive contains the path \"" + std::string(150, 'd') + "/n.toml\" twice"},
      {"a file below another",
       {{"layers/a.toml", "a"}, {"layers/a.toml/b.toml", "b"}},
       "archive contains the path \"layers/a.toml/b.toml\" below the file \"layers/a.toml\""},
      {"a file above another, named after it",
       {{"x/a.toml/y/b.toml", "b"}, {"x/b.toml", "c"}, {"x/a.toml", "a"}},
       "archive contains the path \"x/a.toml/y/b.toml\" below the file \"x/a.toml\""},
  };
  for (const int format : {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FORMAT_TAR_GNUTAR}) {
    for (const auto& c : cases) {
      auto tree = read_archive(make_archive(c.entries, format));
      ASSERT_FALSE(tree) << c.name << " " << format;
      EXPECT_EQ(tree.error().full_text(), c.message) << c.name << " " << format;
    }
  }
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

// A file of `size` bytes that holds `data` at its end and holes before it, stored sparse: the
// stream holds only the data and a map of where it lies.
std::string sparse_archive(la_int64_t size, const std::string& data) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format(a, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED);
  std::string out;
  write_into(a, out);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "big.toml");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, size);
  archive_entry_sparse_add_entry(entry, size - static_cast<la_int64_t>(data.size()),
                                 static_cast<la_int64_t>(data.size()));
  archive_write_header(a, entry);
  // The writer takes the file's bytes, holes included, and stores those of the map alone.
  const std::string zeros(1 << 20, '\0');
  for (la_int64_t left = size - static_cast<la_int64_t>(data.size()); left > 0;) {
    const auto n = std::min(static_cast<std::size_t>(left), zeros.size());
    archive_write_data(a, zeros.data(), n);
    left -= static_cast<la_int64_t>(n);
  }
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

TEST(RevisionArchive, ASparseEntryCountsItsHolesAgainstTheLimit) {
  const la_int64_t size = std::int64_t{64} << 20;
  const std::string bytes = sparse_archive(size, "x = 1\n");
  ASSERT_LT(bytes.size(), std::size_t{64} << 10);
  auto tree = read_archive(bytes, std::int64_t{1} << 20);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().full_text(), "archive is larger than 1048576 bytes uncompressed");
  // The limit is the content's: the same file with room for it reads whole.
  tree = read_archive(bytes, size);
  ASSERT_TRUE(tree) << tree.error().full_text();
  const std::string& content = tree->at("big.toml");
  ASSERT_EQ(content.size(), static_cast<std::size_t>(size));
  EXPECT_EQ(content.substr(content.size() - 6), "x = 1\n");
  EXPECT_EQ(content.find_first_not_of('\0'), content.size() - 6);
  EXPECT_FALSE(read_archive(bytes, size - 1));
}

// GNU tar's archive of the file `name` in `dir`, stored sparse in `format`; nullopt without
// GNU tar.
std::optional<std::string> gnu_tar(const std::filesystem::path& dir, const std::string& name,
                                   const std::string& format) {
  const auto version = testing::shell_output("tar --version 2>/dev/null");
  if (!version || !version->starts_with("tar (GNU tar)")) return std::nullopt;
  return testing::shell_output("tar --sparse --format=" + format + " -cz -C " + dir.string() +
                               " " + name + " 2>/dev/null");
}

TEST(RevisionArchive, SparseFilesOfGnuTarAreBoundedAndTakenWithTheirWholeContent) {
  // A 256 MiB file unfolds from an archive of a few hundred bytes; so does a file that is all
  // hole, which the reader yields as no bytes at all.
  const la_int64_t size = std::int64_t{256} << 20;
  struct Case {
    const char* name;
    std::string tail;  // what lies at the file's end after its hole; empty: all hole
  };
  const Case cases[] = {{"a hole, then a byte", "x"}, {"all hole", ""}};
  for (const char* format : {"gnu", "posix"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(format) + ", " + c.name);
      testing::ScratchDir dir("sparse-archive");
      const auto file = dir.root / "big.toml";
      { std::ofstream(file, std::ios::binary) << ""; }
      std::filesystem::resize_file(file, static_cast<std::uintmax_t>(size) - c.tail.size());
      std::ofstream(file, std::ios::binary | std::ios::app) << c.tail;
      const auto bytes = gnu_tar(dir.root, "big.toml", format);
      if (!bytes) GTEST_SKIP() << "GNU tar is not installed";
      if (bytes->size() > 64 * 1024) GTEST_SKIP() << "the temporary folder keeps no holes";
      const auto tree = read_archive(*bytes, std::int64_t{1} << 20);
      EXPECT_FALSE(tree);
      if (!tree) {
        EXPECT_EQ(tree.error().full_text(), "archive is larger than 1048576 bytes uncompressed");
      }
    }
  }
  // Under the limit, a file the reader yields less of than its header gives is no file of the
  // archive's: it is refused, naming it, rather than written empty.
  testing::ScratchDir dir("sparse-archive-small");
  const auto file = dir.root / "hole.toml";
  { std::ofstream(file, std::ios::binary) << ""; }
  std::filesystem::resize_file(file, 8192);
  const auto bytes = gnu_tar(dir.root, "hole.toml", "gnu");
  if (!bytes) GTEST_SKIP() << "GNU tar is not installed";
  auto tree = read_archive(*bytes, std::int64_t{1} << 20);
  if (tree) {  // a reader that yields the holes: the file is whole
    EXPECT_EQ(tree->at("hole.toml"), std::string(8192, '\0'));
    return;
  }
  EXPECT_EQ(tree.error().full_text(),
            "archive contains the path \"hole.toml\" with content other than the 8192 bytes "
            "its header gives");
}

}  // namespace
}  // namespace ov::workcopy
