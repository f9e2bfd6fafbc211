#pragma once
// A spec object (kind, metadata and body), read from a document's JSON value and written back
// into one.

#include <nlohmann/json_fwd.hpp>

#include "ov/spec/body.hpp"

namespace ov::spec {

// One spec object; the body's form always matches the kind.
struct SpecObject {
  types::SpecKind kind = types::SpecKind::Layer;
  Metadata metadata;
  SpecBody spec;
  bool operator==(const SpecObject&) const = default;
};

}  // namespace ov::spec

namespace ov::objects {

// The object of a document (taken over): header, metadata, body, in that order; the first
// failure's message ("missing apiVersion", "metadata: …", "spec: …", ...).
ReadResult<spec::SpecObject> read_object(nlohmann::json document);

// The metadata table, by its record reader; the reader's message alone.
ReadResult<spec::Metadata> read_metadata(nlohmann::json value);

// The document of an object: apiVersion "v1", kind, metadata and spec.
nlohmann::json object_to_value(const spec::SpecObject& object);

// The `spec` table of a body.
nlohmann::json spec_body_to_value(const spec::SpecBody& body);

}  // namespace ov::objects
