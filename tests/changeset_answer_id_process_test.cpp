// `changeset submit` records the change set's id and number in .orvelle/base.json and names it by
// them in every later request: an answer without a usable id or number ends the command before
// base.json is written, and a record left without an id by an earlier version does not stop the
// next submit.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "workcopy_fixture.hpp"

namespace {

using nlohmann::json;
using ov::test::ProcessResult;
using ov::testing::json_answer;

class ChangesetAnswerIdTest : public ov::testing::WorkcopyFixture {
 protected:
  // A working copy at r5 with one change, recording `change_set` (a JSON value).
  void changed_copy(const std::string& change_set) {
    if (!std::filesystem::exists(work_ / "wc")) pull_fixture(5, {{"a.toml", "a\n"}});
    write(work_ / "wc/a.toml", "A\n");
    write(base_json(), "{\"revision\": 5, \"change_set\": " + change_set + "}");
    platform_.clear_requests();
  }
  std::filesystem::path base_json() const { return work_ / "wc/.orvelle/base.json"; }
  std::vector<std::string> targets() const {
    return ov::testing::request_lines(platform_.requests());
  }
};

TEST_F(ChangesetAnswerIdTest, AChangeSetWithoutAUsableIdOrNumberIsNeitherRecordedNorAskedFor) {
  const struct {
    std::vector<const char*> answers;
    std::string created;   // the error when the submit creates the change set
    std::string recorded;  // the error when it updates the recorded one
    std::size_t sent;      // requests when the first fetch of the recorded one answers so
  } fields[] = {
      {{R"({"number": 12, "files_changed": 1})", R"({"id": "", "number": 12, "files_changed": 1})",
        R"({"id": 5, "number": 12, "files_changed": 1})"},
       "no id in the answer to POST /api/v1/change-sets",
       "no id in the answer to GET /api/v1/change-sets/cs-1",
       1},
      // The change set exists on the platform: the error names its id for the user to find it.
      // A number is read after the update of the recorded change set, which asks for it again.
      {{R"({"id": "cs-1", "base_revision": 5, "title": "x", "files_changed": 1})",
        R"({"id": "cs-1", "number": 0, "base_revision": 5, "title": "x", "files_changed": 1})",
        R"({"id": "cs-1", "number": -4, "base_revision": 5, "title": "x", "files_changed": 1})",
        R"({"id": "cs-1", "number": "12", "base_revision": 5, "title": "x", "files_changed": 1})",
        R"({"id": "cs-1", "number": 12.5, "base_revision": 5, "title": "x", "files_changed": 1})"},
       "no number in the answer to POST /api/v1/change-sets (change set cs-1)",
       "no number in the answer to GET /api/v1/change-sets/cs-1 (change set cs-1)",
       4},
  };
  for (const auto& field : fields) {
    // The change set the submit creates.
    for (const char* answer : field.answers) {
      changed_copy("null");
      const std::string before = read(base_json());
      platform_.on("POST", "/api/v1/change-sets", json_answer(answer));
      const ProcessResult r = run({"changeset", "submit", "-m", "tune"}, work_ / "wc");
      EXPECT_EQ(r.exit_code, 1) << answer;
      EXPECT_EQ(r.err, "error: " + field.created + "\n") << answer;
      EXPECT_EQ(read(base_json()), before) << answer;
      EXPECT_EQ(targets(), std::vector<std::string>{"POST /api/v1/change-sets"}) << answer;
    }
    // The recorded change set, as fetched first and as fetched after its update.
    for (const bool after_update : {false, true}) {
      for (const char* answer : field.answers) {
        changed_copy(R"({"id": "cs-1", "number": 12, "state": "draft"})");
        const std::string before = read(base_json());
        const auto open = json_answer(R"({"id":"cs-1","number":12,"base_revision":5,"title":"x"})");
        platform_.queue("GET", "/api/v1/change-sets/cs-1",
                        {after_update ? open : json_answer(answer), json_answer(answer)});
        platform_.on("GET", "/api/v1/change-sets/cs-1/files", json_answer(R"({"items":[]})"));
        platform_.on("PATCH", "/api/v1/change-sets/cs-1/files", json_answer("{}"));
        const ProcessResult r = run({"changeset", "submit", "-m", "x"}, work_ / "wc");
        EXPECT_EQ(r.exit_code, 1) << answer;
        EXPECT_EQ(r.err, "error: " + field.recorded + "\n") << answer;
        EXPECT_EQ(read(base_json()), before) << answer;
        const auto sent = targets();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "GET /api/v1/change-sets/cs-1") << answer;
        EXPECT_EQ(sent.size(), after_update ? 4u : field.sent) << answer;
      }
    }
  }
}

TEST_F(ChangesetAnswerIdTest, ARecordWithoutAnIdIsReplacedByANewChangeSet) {
  changed_copy(R"({"id": "", "number": 12, "state": "draft"})");
  platform_.on("POST", "/api/v1/change-sets",
               json_answer(R"({"id":"cs-2","number":13,"state":"draft","files_changed":1})"));
  platform_.on("POST", "/api/v1/change-sets/cs-2/validate",
               json_answer(R"({"id":"op-1","kind":"validate","state":"running"})"));
  const ProcessResult r = run({"--no-wait", "changeset", "submit", "-m", "x"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "CS-13: 1 file(s)\n");
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/v1/change-sets",
                                                 "POST /api/v1/change-sets/cs-2/validate"}));
  EXPECT_EQ(json::parse(read(base_json()))["change_set"],
            json::parse(R"({"id": "cs-2", "number": 13, "state": "draft"})"));
}

}  // namespace
