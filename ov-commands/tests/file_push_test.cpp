/*
 * push_content_type gives text/csv only when a file name ends in a dot followed by "csv" in any
 * case. Every other name falls back to application/json. That includes a bare "csv", ".csv", a
 * trailing dot, a near-miss extension, and non-UTF-8 bytes before "sv".
 */
#include "ov/commands/file_push.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ov::cmds {
namespace {

TEST(FilePush, ContentTypeOnlyForAThreeLetterCsvExtension) {
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"t.csv", "text/csv"},          {"dir.x/T.CsV", "text/csv"},
      {"a.b.csv", "text/csv"},        {"t.json", "application/json"},
      {"t.txt", "application/json"},  {"csv", "application/json"},
      {".csv", "application/json"},   {"..", "application/json"},
      {"t.csv.", "application/json"}, {"t.cs", "application/json"},
      {"t.csvv", "application/json"}, {"t.\xff\x63sv", "application/json"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(push_content_type(file), type) << file;
}

}  // namespace
}  // namespace ov::cmds
