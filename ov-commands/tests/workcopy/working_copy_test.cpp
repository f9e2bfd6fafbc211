#include "ov/commands/workcopy/working_copy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "archive_writer.hpp"
#include "cmds/invocation.hpp"
#include "ov/commands/cmds/changeset/args.hpp"
#include "ov/commands/workcopy/journaled_move.hpp"
#include "ov/commands/workcopy/overlay.hpp"

namespace ov::workcopy {
namespace {

namespace fs = std::filesystem;

// Answers in order as FakeTransport does; runs `tamper` once, when a request to a path ending
// in `at` is sent.
class TamperingTransport : public testing::FakeTransport {
 public:
  Result<api::ApiResponse> send(api::ApiRequest request) override {
    if (request.path.ends_with(at) && tamper) std::exchange(tamper, nullptr)();
    return FakeTransport::send(std::move(request));
  }
  std::string at = "/archive";
  std::function<void()> tamper;
};

// `rebase` run in `cwd`, with the latest revision and its archive answered.
struct RebaseRun : testing::Invocation {
  RebaseRun(const fs::path& cwd, std::int64_t latest, const SpecTree& tree) : Invocation("rebase") {
    transport = tampering;
    c.ctx.transport = tampering;
    c.ctx.cwd = cwd;
    tampering->answer(200, "{\"revision\":" + std::to_string(latest) + "}")
        .answer(200, testing::archive_of(tree));
  }
  int run() { return execute(cli::Rebase{}); }
  std::shared_ptr<TamperingTransport> tampering = std::make_shared<TamperingTransport>();
};

// A move to a new base that changes no working file, settled.
Result<void> replace_base(const WorkCopy& wc, const SpecTree& tree) {
  TRY(move_base(wc, tree, {}, MoveReport{}, {}));
  TRY(end_move(wc.root));
  return settle_base(wc.root);
}

// A pull's writes with the settling that follows them.
Result<WorkCopy> pull_tree(const fs::path& target, std::int64_t revision, const SpecTree& tree) {
  TRY_ASSIGN(const SpecTree working, read_tree(target));
  TRY(write_pulled_tree(target, revision, tree, working));
  TRY(settle_base(target));
  return WorkCopy{target, {revision, std::nullopt}};
}

// The refusal of a link among the working copy's own entries.
std::string own_entry_link(const fs::path& link) {
  return link.string() +
         " is a symbolic link; the working copy does not follow links: put what it links to in its "
         "place and run the command again";
}

class WorkingCopyDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("ov-wc-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void put(const fs::path& rel, const std::string& text) const {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  std::string get(const fs::path& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  unsigned mode_of(const fs::path& rel) const {
    return static_cast<unsigned>(fs::status(root_ / rel).permissions());
  }

  fs::path root_;
};

TEST_F(WorkingCopyDisk, FindsTheNearestRecordAndPassesOverIncompleteOnes) {
  put(".orvelle/base.json", "{\"revision\": 4, \"extra\": true}\n");
  fs::create_directories(root_ / "a/.orvelle");              // no record
  fs::create_directories(root_ / "a/b/.orvelle/base.json");  // a directory, not a record
  fs::create_directories(root_ / "a/b/c");
  auto found = find_working_copy(root_ / "a/b/c");
  ASSERT_TRUE(found) << found.error().full_text();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->root, root_);
  EXPECT_EQ((*found)->base.revision, 4);

  put("a/.orvelle/base.json", "{\"change_set\": null}");
  auto bad = find_working_copy(root_ / "a/b/c");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().full_text().starts_with(
      "reading " + (root_ / "a/.orvelle/base.json").string() + ": missing field `revision`"))
      << bad.error().full_text();

  auto none = find_working_copy("/");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto missing = require_working_copy("/");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(),
            "not in a working copy (run `orvellectl spec pull` first)");
}

TEST_F(WorkingCopyDisk, TreeWalkTakesOnlySpecFiles) {
  put("layers/a.toml", "a");
  put("layers/sub/b.toml", "b");
  put(".hidden/c.toml", "c");
  put("layers/.d.toml", "d");
  put("UPPER.TOML", "e");
  put("notes.md", "f");
  put(std::string("bad\xff.toml"), "g");
  // A link to another kind of file, or a hidden one, is no part of the tree.
  fs::create_symlink(root_ / "notes.md", root_ / "layers/notes-link.md");
  fs::create_directory_symlink(root_ / "layers", root_ / ".hidden-link");
  auto tree = read_tree(root_);
  ASSERT_TRUE(tree) << tree.error().full_text();
  EXPECT_EQ(*tree, (SpecTree{{"layers/a.toml", "a"}, {"layers/sub/b.toml", "b"}}));
  auto missing = read_tree(root_ / "nothing");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
}

// A link where spec files could be would make them look deleted if it were skipped: the walk
// stops at it, naming it.
TEST_F(WorkingCopyDisk, TreeWalkStopsAtLinksThatCouldHideSpecFiles) {
  put("layers/a.toml", "a");
  struct Case {
    const char* link;
    fs::path target;
  } cases[] = {
      {"layers/link.toml", root_ / "layers/a.toml"},   // named as a spec file
      {"linked", root_ / "layers"},                   // a folder
      {"layers/sub", root_ / "layers"},               // a folder below the root
      {"dangling", root_ / "nowhere"},                // a target that cannot be told
  };
  for (const Case& c : cases) {
    if (std::string_view(c.link) == "linked" || std::string_view(c.link) == "layers/sub")
      fs::create_directory_symlink(c.target, root_ / c.link);
    else
      fs::create_symlink(c.target, root_ / c.link);
    auto tree = read_tree(root_);
    ASSERT_FALSE(tree) << c.link;
    EXPECT_EQ(
        tree.error().full_text(),
        (root_ / c.link).string() +
            " is a symbolic link; the working copy does not follow links: put what it links to in "
            "its place, or move it out of the way, and run the command again");
    fs::remove(root_ / c.link);
  }
  ASSERT_TRUE(read_tree(root_));

  // A single path: every existing part on the way is looked at, a missing one ends the look.
  fs::create_directory_symlink(root_ / "layers", root_ / "linked");
  EXPECT_TRUE(refuse_linked_path(root_, "layers/a.toml"));
  EXPECT_TRUE(refuse_linked_path(root_, "new/dir/x.toml"));
  auto refused = refuse_linked_path(root_, "linked/a.toml");
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().full_text(),
      (root_ / "linked").string() +
          " is a symbolic link; the working copy does not follow links: put what it links to in "
          "its place, or move it out of the way, and run the command again");
}

TEST_F(WorkingCopyDisk, BaseRecordText) {
  EXPECT_EQ(base_info_text({7, std::nullopt}), "{\n  \"revision\": 7\n}\n");
  EXPECT_EQ(base_info_text({7, ChangeSetRef{"cs-1", 12, std::nullopt}}),
            "{\n  \"revision\": 7,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n"
            "    \"number\": 12\n  }\n}\n");
  const BaseInfo with_state{-3, ChangeSetRef{"a\"b", 1, "open"}};
  auto back = parse_base_info(base_info_text(with_state));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, with_state);
}

TEST_F(WorkingCopyDisk, RemovalPrunesEmptiedDirectoriesButNeverTheRoot) {
  put("layers/sub/a.toml", "a");
  put("keep/x/b.toml", "b");
  put("keep/.hidden", "h");
  ASSERT_TRUE(remove_file(root_, "layers/sub/a.toml"));
  EXPECT_FALSE(fs::exists(root_ / "layers"));
  ASSERT_TRUE(remove_file(root_, "keep/x/b.toml"));
  EXPECT_FALSE(fs::exists(root_ / "keep/x"));
  EXPECT_TRUE(fs::exists(root_ / "keep/.hidden"));
  put("top.toml", "t");
  ASSERT_TRUE(remove_file(root_, "top.toml"));
  EXPECT_TRUE(fs::exists(root_));
  EXPECT_TRUE(remove_file(root_, "never/was.toml"));
  // A file where a folder of the path stands: nothing below it to remove, and it stays.
  put("d/x.toml", "x");
  EXPECT_TRUE(remove_file(root_, "d/x.toml/y.toml"));
  EXPECT_EQ(get("d/x.toml"), "x");
}

// A removal whose folder is gone already (one stopped after it pruned that folder) still
// removes the folders above it on its path that hold nothing, and only those: a folder holding
// anything, hidden or not, stays, as does every folder off its path, the root, and whatever a
// file standing on the way holds.
TEST_F(WorkingCopyDisk, RemovalWhoseFolderIsGoneStillPrunesTheEmptyFoldersAboveIt) {
  const struct {
    const char* what;
    std::vector<std::string> dirs;
    std::map<std::string, std::string> files;
    std::string removed;
    std::set<std::string> left;  // every entry below the root afterwards
  } cases[] = {
      {"its folder gone, the one above empty",
       {"d/z.toml"},
       {{"d/o.toml", "o"}},
       "d/z.toml/j/k.toml",
       {"d", "d/o.toml"}},
      {"two folders gone, every one above empty", {"a"}, {}, "a/b/c/f.toml", {}},
      {"an empty folder off its path", {"d/z.toml", "d/e"}, {}, "d/z.toml/j/k.toml", {"d", "d/e"}},
      {"a hidden file in the folder above",
       {},
       {{"d/z.toml/.keep", "k"}},
       "d/z.toml/j/k.toml",
       {"d", "d/z.toml", "d/z.toml/.keep"}},
      {"a file on the way", {}, {{"d/z.toml", "z"}}, "d/z.toml/j/k.toml", {"d", "d/z.toml"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const auto& dir : c.dirs) fs::create_directories(root_ / dir);
    for (const auto& [rel, text] : c.files) put(rel, text);
    const auto removed = remove_file(root_, c.removed);
    ASSERT_TRUE(removed) << c.what << ": " << removed.error().full_text();
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      left.insert(entry.path().lexically_relative(root_).string());
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_TRUE(fs::is_directory(root_)) << c.what;
  }
}

TEST_F(WorkingCopyDisk, NoWriteOrRemovalThroughALinkBelowTheRoot) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "a.toml") << "precious";
  fs::create_directories(root_ / "wc");
  fs::create_directory_symlink(outside, root_ / "wc/layers");
  auto written = write_file(root_ / "wc", "layers/a.toml", "overwritten");
  ASSERT_FALSE(written);
  EXPECT_TRUE(
      written.error().full_text().starts_with("writing " + (root_ / "wc/layers/a.toml").string()))
      << written.error().full_text();
  EXPECT_FALSE(remove_file(root_ / "wc", "layers/a.toml"));
  EXPECT_EQ(get("outside/a.toml"), "precious");

  // A link at the file's own place is replaced, its target untouched.
  fs::create_symlink(outside / "a.toml", root_ / "wc/b.toml");
  ASSERT_TRUE(write_file(root_ / "wc", "b.toml", "new"));
  EXPECT_FALSE(fs::is_symlink(root_ / "wc/b.toml"));
  EXPECT_EQ(get("wc/b.toml"), "new");
  EXPECT_EQ(get("outside/a.toml"), "precious");
}

TEST_F(WorkingCopyDisk, SnapshotSwapAndRecovery) {
  const WorkCopy wc{root_, {1, std::nullopt}};
  ASSERT_TRUE(replace_base(wc, {{"a.toml", "1"}, {"d/b.toml", "2"}}));
  ASSERT_TRUE(replace_base(wc, {{"c.toml", "3"}}));
  EXPECT_EQ(*read_base_tree(wc), (SpecTree{{"c.toml", "3"}}));
  EXPECT_FALSE(fs::exists(root_ / ".orvelle/base.new"));

  // A new tree not yet swapped in is dropped.
  put(".orvelle/base.new/partial.toml", "x");
  ASSERT_TRUE(settle_base(root_));
  EXPECT_FALSE(fs::exists(root_ / ".orvelle/base.new"));
  EXPECT_EQ(*read_base_tree(wc), (SpecTree{{"c.toml", "3"}}));

  // Between the two renames of a swap: the complete new tree is taken.
  fs::rename(root_ / ".orvelle/base", root_ / ".orvelle/base.old");
  put(".orvelle/base.new/n.toml", "n");
  ASSERT_TRUE(settle_base(root_));
  EXPECT_EQ(*read_base_tree(wc), (SpecTree{{"n.toml", "n"}}));
  EXPECT_FALSE(fs::exists(root_ / ".orvelle/base.old"));

  // The temporary file of a record write that was killed goes too.
  put(".orvelle/base.json.tmp", "{\"revi");
  ASSERT_TRUE(settle_base(root_));
  EXPECT_FALSE(fs::exists(root_ / ".orvelle/base.json.tmp"));
}

// A record that cannot be written after the snapshot is swapped in (a full disk) must not leave
// a snapshot of the new revision under a record of the old one: the snapshot carries its record
// until it is in place, and the next search for the working copy puts it there.
TEST_F(WorkingCopyDisk, RecordThatFailsAfterTheSwapIsCompletedWhenTheCopyIsNextFound) {
  ASSERT_TRUE(pull_tree(root_, 1, {{"a.toml", "1"}}));
  const std::string old_record = get(".orvelle/base.json");
  // A directory in the record's place makes its write fail.
  fs::remove(root_ / ".orvelle/base.json");
  put(".orvelle/base.json/blocker", "x");
  const WorkCopy next{root_, {2, ChangeSetRef{"cs-2", 2, std::nullopt}}};
  const SpecTree tree = {{"a.toml", "2"}, {"b/c.toml", "3"}};
  ASSERT_FALSE(replace_base(next, tree));
  // The write failed as a full disk fails it: the old record stays.
  fs::remove_all(root_ / ".orvelle/base.json");
  put(".orvelle/base.json", old_record);

  auto found = find_working_copy(root_ / "b");
  ASSERT_TRUE(found) << found.error().full_text();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->base, next.base);
  EXPECT_EQ(get(".orvelle/base.json"), base_info_text(next.base));
  EXPECT_EQ(*read_base_tree(**found), tree);
  for (const char* leftover : {"base.new", "base.old", "base/.base.json", ".orvelle-write.tmp"})
    EXPECT_FALSE(fs::exists(root_ / ".orvelle" / leftover)) << leftover;

  // A first pull stopped right after its swap has no record yet; the snapshot's own makes the
  // directory a working copy.
  fs::rename(root_ / ".orvelle/base.json", root_ / ".orvelle/base/.base.json");
  found = find_working_copy(root_);
  ASSERT_TRUE(found) << found.error().full_text();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->base, next.base);
  EXPECT_EQ(get(".orvelle/base.json"), base_info_text(next.base));
}

// A rebase whose record cannot be moved into place after the swap (a full disk) has happened all
// the same: it lists its conflicts and only warns, naming the record. The next rebase must find
// the working copy at the revision its snapshot holds, and never call the conflict blocks the
// first one wrote a clean rebase.
TEST_F(WorkingCopyDisk, RebaseWhoseRecordFailsAfterTheSwapLeavesNoCleanRebaseOverBlocks) {
  const SpecTree one = {{"a.toml", "v = 1\nn = 1\n"}, {"b.toml", "x = 1\n"}};
  const SpecTree two = {{"a.toml", "v = 2\nn = 1\n"}, {"b.toml", "x = 2\n"}};
  ASSERT_TRUE(pull_tree(root_, 1, one));
  put("a.toml", "v = 3\nn = 1\n");
  const std::string old_record = get(".orvelle/base.json");

  RebaseRun first(root_, 2, two);
  first.tampering->tamper = [&] {
    fs::remove(root_ / ".orvelle/base.json");
    put(".orvelle/base.json/blocker", "x");
  };
  EXPECT_EQ(first.run(), 3) << first.c.err;
  EXPECT_EQ(first.c.out, "rebased:       r1 \u2192 r2\nfiles updated: 2\nconflict: a.toml\n");
  EXPECT_EQ(first.c.err, "warning: tidying up the working copy: moving " +
                             (root_ / ".orvelle/base/.base.json").string() + " to " +
                             (root_ / ".orvelle/base.json").string() +
                             ": Is a directory (os error 21)\n");
  EXPECT_NE(get("a.toml").find("<<<<<<< working copy\n"), std::string::npos);
  // The failed write left the old record, as a full disk leaves it.
  fs::remove_all(root_ / ".orvelle/base.json");
  put(".orvelle/base.json", old_record);

  RebaseRun second(root_, 2, two);
  const int code = second.run();
  EXPECT_FALSE(code == 0 && second.c.out.starts_with("rebased"))
      << "a clean rebase over conflict blocks: " << second.c.out;
  EXPECT_EQ(code, 0) << second.c.err;
  EXPECT_EQ(second.c.out, "already at the latest revision r2\n");
  EXPECT_EQ(get(".orvelle/base.json"), "{\n  \"revision\": 2\n}\n");
  const WorkCopy wc{root_, {2, std::nullopt}};
  EXPECT_EQ(*read_base_tree(wc), two);
  EXPECT_EQ(get("b.toml"), "x = 2\n");
}

// The change set a submit created exists on the platform whatever happens to base.json: when the
// record cannot be written, the error names it, number and id.
TEST_F(WorkingCopyDisk, ChangeSetThatCannotBeRecordedIsNamed) {
  ASSERT_TRUE(pull_tree(root_, 1, {{"a.toml", "a = 1\n"}}));
  put("a.toml", "a = 2\n");
  testing::Invocation submit("changeset submit");
  auto tampering = std::make_shared<TamperingTransport>();
  submit.transport = tampering;
  submit.c.ctx.transport = tampering;
  submit.c.ctx.cwd = root_;
  tampering->answer(200, R"({"id":"cs-1","number":12,"state":"draft","files_changed":1})");
  tampering->at = "/api/v1/change-sets";
  tampering->tamper = [&] {
    fs::remove(root_ / ".orvelle/base.json");
    put(".orvelle/base.json/blocker", "x");
  };
  EXPECT_EQ(submit.execute(cli::ChangesetCommand{cli::ChangesetSubmit{"tune", std::nullopt}}), 1);
  EXPECT_EQ(submit.c.err, "error: CS-12 (id \"cs-1\") is not recorded in the working copy: writing " +
                              (root_ / ".orvelle/base.json").string() +
                              ": Is a directory (os error 21)\n");
}

// base.json holds no secret: each write makes a new file with the umask's mode, as the snapshot
// files get, whatever mode the file it replaces had.
TEST_F(WorkingCopyDisk, BaseRecordFollowsTheUmask) {
  const WorkCopy wc{root_, {1, std::nullopt}};
  for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{077}}) {
    const mode_t old = ::umask(mask);
    auto swapped = replace_base(wc, {{"a.toml", "a"}});
    const unsigned after_swap = mode_of(".orvelle/base.json");
    auto written = write_base_info(wc);
    const unsigned after_write = mode_of(".orvelle/base.json");
    ::umask(old);
    ASSERT_TRUE(swapped) << swapped.error().full_text();
    ASSERT_TRUE(written) << written.error().full_text();
    const unsigned want = 0666 & ~mask;
    EXPECT_EQ(after_swap, want) << "umask " << std::oct << mask;
    EXPECT_EQ(after_write, want) << "umask " << std::oct << mask;
    EXPECT_EQ(mode_of(".orvelle/base/a.toml"), want) << "umask " << std::oct << mask;
  }
}

// The working copy is never found through a link among its own entries: every command would
// otherwise read, and some write, a directory elsewhere. The refusal gives only the way out that
// keeps a working copy: moved away, such an entry leaves none, or a base without its files.
TEST_F(WorkingCopyDisk, SearchStopsAtALinkAmongTheWorkingCopysOwnEntries) {
  put("elsewhere/.orvelle/base.json", "{\"revision\": 3}\n");
  put("elsewhere/.orvelle/base/a.toml", "a");
  struct Case {
    const char* link;  // below root_/wc
    const char* target;
  } cases[] = {
      {".orvelle", "elsewhere/.orvelle"},
      {".orvelle", "nowhere"},
      {".orvelle/base.json", "elsewhere/.orvelle/base.json"},
      {".orvelle/base", "elsewhere/.orvelle/base"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "wc");
    fs::create_directories(root_ / "wc/layers");
    if (std::string_view(c.link) != ".orvelle") {
      put("wc/.orvelle/base.json", "{\"revision\": 1}\n");
      fs::remove_all(root_ / "wc" / c.link);
    }
    fs::create_symlink(root_ / c.target, root_ / "wc" / c.link);
    auto found = find_working_copy(root_ / "wc/layers");
    ASSERT_FALSE(found) << c.link << " -> " << c.target;
    EXPECT_EQ(found.error().full_text(), own_entry_link(root_ / "wc" / c.link));
  }
  EXPECT_EQ(get("elsewhere/.orvelle/base.json"), "{\"revision\": 3}\n");

  // A spec file of the snapshot, or a folder in it, that is a link: every reader of the base.
  for (const char* link : {"layers/a.toml", "layers"}) {
    fs::remove_all(root_ / "wc");
    put("wc/.orvelle/base.json", "{\"revision\": 1}\n");
    put("wc/.orvelle/base/layers/b.toml", "b");
    fs::remove_all(root_ / "wc/.orvelle/base" / link);
    const bool folder = std::string_view(link) == "layers";
    fs::create_symlink(root_ / (folder ? "elsewhere/.orvelle/base" : "elsewhere/.orvelle/base/a.toml"),
                       root_ / "wc/.orvelle/base" / link);
    auto found = find_working_copy(root_ / "wc");
    ASSERT_TRUE(found && *found) << link;
    const std::string want = own_entry_link(root_ / "wc/.orvelle/base" / link);
    auto base = read_base_tree(**found);
    ASSERT_FALSE(base) << link;
    EXPECT_EQ(base.error().full_text(), want);
    auto view = read_view(root_ / "wc");
    ASSERT_FALSE(view) << link;
    EXPECT_EQ(view.error().full_text(), want);
  }
}

TEST_F(WorkingCopyDisk, PulledTreeRemovesWhatOnlyTheOldRevisionHad) {
  ASSERT_TRUE(pull_tree(root_, 1, {{"a.toml", "a"}, {"old/b.toml", "b"}}));
  put("mine.toml", "local");
  auto wc = pull_tree(root_, 2, {{"a.toml", "A"}});
  ASSERT_TRUE(wc) << wc.error().full_text();
  EXPECT_EQ(get("a.toml"), "A");
  EXPECT_FALSE(fs::exists(root_ / "old"));
  EXPECT_EQ(get("mine.toml"), "local");
  EXPECT_EQ(get(".orvelle/base.json"), "{\n  \"revision\": 2\n}\n");
  EXPECT_EQ(*read_base_tree(*wc), (SpecTree{{"a.toml", "A"}}));
  auto overlay = compute_overlay(*wc);
  ASSERT_TRUE(overlay);
  EXPECT_EQ(*overlay, (Overlay{{"mine.toml", "local"}}));
}

// The command that finishes an unfinished move is typed as printed: the root is quoted for the
// shell exactly when it has to be.
TEST(UnfinishedText, QuotesTheRootForTheShellOnlyWhenItNeedsIt) {
  const struct {
    const char* root;
    Mover mover;
    std::string text;
  } cases[] = {
      {"/w/wc-1.2_x", Mover::pull,
       "the last pull into /w/wc-1.2_x did not finish; run `orvellectl spec pull /w/wc-1.2_x` to "
       "finish it"},
      {"/w/my wc", Mover::pull,
       "the last pull into /w/my wc did not finish; run `orvellectl spec pull '/w/my wc'` to "
       "finish it"},
      {"/w/it's", Mover::pull,
       "the last pull into /w/it's did not finish; run `orvellectl spec pull '/w/it'\\''s'` to "
       "finish it"},
      {"/w/$HOME;x", Mover::pull,
       "the last pull into /w/$HOME;x did not finish; run `orvellectl spec pull '/w/$HOME;x'` to "
       "finish it"},
      {"/w/wc", Mover::rebase,
       "the last rebase of /w/wc did not finish; run `cd /w/wc && orvellectl rebase` to finish "
       "it"},
      {"/w/my wc", Mover::rebase,
       "the last rebase of /w/my wc did not finish; run `cd '/w/my wc' && orvellectl rebase` to "
       "finish it"},
  };
  for (const auto& c : cases) EXPECT_EQ(unfinished_text(c.root, c.mover), c.text) << c.root;
}

// The warning for an edited file names a diff command that works from where the command ran,
// its path quoted for the shell as the root is, and never shows the root's "." as reached.
TEST(EditedText, TheDiffCommandWorksFromWhereTheUserIs) {
  const MoveReport rebase{.mover = Mover::rebase,
                          .from = 1,
                          .changed = {},
                          .conflicts = {},
                          .edited = {},
                          .finishing = false};
  const struct {
    const char* root;
    const char* cwd;
    const char* rel;
    std::string text;
  } cases[] = {
      {"/w/wc", "/w/wc", "routes/r.toml",
       "/w/wc/routes/r.toml changed while the rebase ran, so the rebase's change was merged into "
       "it; `orvellectl diff routes/r.toml` shows it against the new base"},
      {"/w/wc/.", "/w/wc", "a.toml",
       "/w/wc/a.toml changed while the rebase ran, so the rebase's change was merged into it; "
       "`orvellectl diff a.toml` shows it against the new base"},
      {"/w/wc", "/w/wc/routes", "routes/r.toml",
       "/w/wc/routes/r.toml changed while the rebase ran, so the rebase's change was merged into "
       "it; `orvellectl diff r.toml` shows it against the new base"},
      {"/w/wc", "/w/wc/routes/deep", "routes/r.toml",
       "/w/wc/routes/r.toml changed while the rebase ran, so the rebase's change was merged into "
       "it; `orvellectl diff ../r.toml` shows it against the new base"},
      {"/w/wc", "/w/wc/layers/x", "routes/r.toml",
       "/w/wc/routes/r.toml changed while the rebase ran, so the rebase's change was merged into "
       "it; `orvellectl diff ../../routes/r.toml` shows it against the new base"},
      {"/w/wc", "/w/wc/layers", "routes/$(touch X).toml",
       "/w/wc/routes/$(touch X).toml changed while the rebase ran, so the rebase's change was "
       "merged into it; `orvellectl diff '../routes/$(touch X).toml'` shows it against the new "
       "base"},
      {"/w/my wc", "/w", "it's.toml",
       "/w/my wc/it's.toml changed while the rebase ran, so the rebase's change was merged into "
       "it; `cd '/w/my wc' && orvellectl diff 'it'\\''s.toml'` shows it against the new base"},
      {"/w/wc", "/w/wc2", "a.toml",
       "/w/wc/a.toml changed while the rebase ran, so the rebase's change was merged into it; "
       "`cd /w/wc && orvellectl diff a.toml` shows it against the new base"},
      // A name that begins with "-" stays a path, not an option of the diff.
      {"/w/wc", "/w/wc", "-n.toml",
       "/w/wc/-n.toml changed while the rebase ran, so the rebase's change was merged into it; "
       "`orvellectl diff ./-n.toml` shows it against the new base"},
      {"/w/wc", "/w/wc/-d", "-d/-x.toml",
       "/w/wc/-d/-x.toml changed while the rebase ran, so the rebase's change was merged into "
       "it; `orvellectl diff ./-x.toml` shows it against the new base"},
      {"/w/wc", "/w/wc/-d", "-d/-x/y.toml",
       "/w/wc/-d/-x/y.toml changed while the rebase ran, so the rebase's change was merged into "
       "it; `orvellectl diff ./-x/y.toml` shows it against the new base"},
      {"/w/wc", "/w", "-n.toml",
       "/w/wc/-n.toml changed while the rebase ran, so the rebase's change was merged into it; "
       "`cd /w/wc && orvellectl diff ./-n.toml` shows it against the new base"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edited_text(c.root, c.cwd, rebase, {c.rel, Edit::merged}), c.text)
        << c.root << " " << c.cwd;
  }
}

TEST(Overlay, ChangesAgainstTheBase) {
  const SpecTree base = {{"b.toml", "old"}, {"c.toml", "x"}, {"same.toml", "s"}};
  const SpecTree working = {{"a.toml", "new"}, {"c.toml", "y"}, {"same.toml", "s"}};
  const Overlay overlay = diff_trees(base, working);
  EXPECT_EQ(overlay, (Overlay{{"a.toml", "new"}, {"b.toml", std::nullopt}, {"c.toml", "y"}}));
  EXPECT_EQ(collect_status_lines(overlay, base), nlohmann::json::parse(R"([
    {"change": "added", "path": "a.toml"}, {"change": "deleted", "path": "b.toml"},
    {"change": "modified", "path": "c.toml"}])"));
  EXPECT_EQ(collect_status_lines({}, base), nlohmann::json::array());
}

}  // namespace
}  // namespace ov::workcopy
