// Label selectors as field types: the table form only, read by the core selector reader.

#include "codec/engine.hpp"

namespace ov::selector {

bool operator==(const Selector& a, const Selector& b) { return to_json(a) == to_json(b); }

}  // namespace ov::selector

namespace ov::spec_codec::detail {

Read<spec::Selector> Codec<spec::Selector>::read(json&& value, const PathLink& link,
                                                 PathTracker& tracker) {
  const json copy = std::move(value);
  auto selector = selector::from_table(copy);
  if (!selector) return fail_at(tracker, link, selector.error().full_text());
  return std::move(*selector);
}

json Codec<spec::Selector>::write(const spec::Selector& value) { return selector::to_json(value); }

}  // namespace ov::spec_codec::detail
