/*
 * Writes a ChangeSetRef as indented JSON text and reads BaseInfo records that may hold a nested
 * ChangeSetRef. The writer emits members by hand: each goes on its own line indented depth+1 times
 * and the closing brace depth times, so the object lines up inside a larger document. The readers
 * drive RecordReader with field tables whose positions select the store in each callback.
 */
#include "ov/commands/changeset_ref.hpp"

#include <fmt/format.h>

#include "ov/core/json_record.hpp"
#include "ov/core/json_text.hpp"

namespace ov {

namespace types {

void write_changeset_ref(const ChangeSetRef& ref, std::string& out, int depth,
                         std::string_view indent) {
  auto member = [&](bool first, std::string_view key) {
    // A comma precedes every member except the first.
    if (!first) out.push_back(',');
    out.push_back('\n');
    for (int i = 0; i <= depth; ++i) out += indent;
    json::append_string(out, key);
    out += ": ";
  };
  out.push_back('{');
  member(true, "id");
  json::append_string(out, ref.id);
  member(false, "number");
  out += fmt::format("{}", ref.number);
  // A missing state is left out entirely instead of being written as null. With depth 1 and a
  // two-space indent the output is {, then "id" and "number" each indented four spaces, then }
  // indented two.
  if (ref.state) {
    member(false, "state");
    json::append_string(out, *ref.state);
  }
  out.push_back('\n');
  for (int i = 0; i < depth; ++i) out += indent;
  out.push_back('}');
}

}  // namespace types

namespace workcopy {

namespace {

Result<ChangeSetRef> read_changeset_ref(json::RecordReader& r) {
  // Table positions must match the switch: 0 is id, 1 is number, and the default covers state.
  static constexpr json::Field fields[] = {json::required("id"), json::required("number"),
                                           json::defaulted("state")};
  ChangeSetRef ref;
  TRY(r.record("struct ChangeSetRef", fields, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return r.store(ref.id, r.text());
      case 1: return r.store(ref.number, r.integer());
      default: return r.store(ref.state, r.optional_text());
    }
  }));
  return ref;
}

Result<std::optional<ChangeSetRef>> read_optional_ref(json::RecordReader& r) {
  // A null change_set yields an empty optional; anything else must read as a full ChangeSetRef.
  TRY_ASSIGN(const bool null, r.null_next());
  if (null) return std::optional<ChangeSetRef>();
  TRY_ASSIGN(auto ref, read_changeset_ref(r));
  return std::optional<ChangeSetRef>(std::move(ref));
}

}  // namespace

Result<BaseInfo> parse_base_info(std::string_view text) {
  static constexpr json::Field fields[] = {json::required("revision"),
                                           json::defaulted("change_set")};
  json::RecordReader r(text);
  BaseInfo info;
  TRY(r.record("struct BaseInfo", fields, [&](std::size_t i) -> Result<void> {
    return i == 0 ? r.store(info.revision, r.integer())
                  : r.store(info.change_set, read_optional_ref(r));
  }));
  // The parse fails if finish reports an error after the record.
  TRY(r.finish());
  return info;
}

}  // namespace workcopy

}  // namespace ov
