#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <functional>

#include "ov/commands/workcopy/revisions.hpp"
#include "archive_writer.hpp"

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

}  // namespace
}  // namespace ov::workcopy
