// A spec file through the loader, at a path in its kind's directory: when it loads, its
// canonical text loads again, is its own canonical text, and gives the same object.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/core/canonical_json.hpp"
#include "ov/spec/check.hpp"
#include "ov/spec/loader.hpp"
#include "ov/spec/object.hpp"
#include "property.hpp"

namespace {

// A path in the directory of the first `kind = "..."` line's kind; "a.toml" for an unknown one.
std::string path_for(std::string_view text) {
  constexpr std::string_view marker = "\nkind = \"";
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return "a.toml";
  const auto begin = at + marker.size();
  const auto kind = ov::types::parse_spec_kind(text.substr(begin, text.find('"', begin) - begin));
  return kind ? std::string(ov::file::kind_directory(*kind)) + "a.toml" : "a.toml";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const std::string path = path_for(text);
  const auto loaded = ov::spec::load_file(path, text);
  if (!loaded) return 0;
  const auto again = ov::spec::load_file(path, loaded->canonical);
  if (!again) {
    std::string findings;
    for (const auto& diagnostic : again.error()) findings += diagnostic.code + ": " + diagnostic.message + "\n";
    fuzz::require(false, "the canonical text loads", loaded->canonical + "\n---\n" + findings);
  }
  fuzz::require(again->canonical == loaded->canonical, "the canonical text is its own canonical text",
                [&] { return loaded->canonical + "\n---\n" + again->canonical; });
  fuzz::require(ov::json::exactly_equal(ov::objects::object_to_value(loaded->object),
                                        ov::objects::object_to_value(again->object)),
                "the canonical text gives the same object", [&] { return loaded->canonical; });
  return 0;
}
