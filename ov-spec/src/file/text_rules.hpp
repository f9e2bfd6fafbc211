#pragma once
// The small text rules of the Workload and cookie checks: Kubernetes-style names, quantities,
// object keys, relative paths, downward-API field paths, annotation keys, scrape durations and
// cookie values. Pure predicates; lengths count bytes.

#include <cstddef>
#include <string_view>

namespace ov::workload {

// The platform's own annotation prefix; the cluster connector writes these keys itself.
inline constexpr std::string_view platform_annotation_prefix = "orvelle.com/";

// 1 to `max` bytes of a-z, 0-9 and "-", neither first nor last "-".
bool is_label_upto(std::string_view text, std::size_t max);

// At most 63 bytes of a-z, 0-9 and "-", neither first nor last "-" (the empty text passes).
bool is_name_piece(std::string_view text);

// At most 253 bytes whose pieces between dots each pass is_name_piece (empty pieces pass).
bool is_dotted_name(std::string_view text);

// A Kubernetes quantity: a non-negative decimal number and a suffix of m, k, M, G, T, Ki, Mi,
// Gi or Ti, or none.
bool is_quantity(std::string_view text);

// A ConfigMap or Secret key: 1 to 253 bytes of ASCII letters, digits, "-", "." and "_", not
// "." or "..".
bool is_object_key(std::string_view text);

// A non-empty relative path without empty or ".." segments.
bool is_relative_path(std::string_view text);

// An environment name: "_" or an ASCII letter, then "_", ASCII letters and digits.
bool is_env_name(std::string_view text);

// Empty, or groups of digits each followed by ms, h, m or s ("1h30m", "250ms").
bool is_scrape_duration(std::string_view text);

// limits.* or requests.* of cpu, memory and ephemeral-storage.
bool is_resource_name(std::string_view text);

// A pod field of the downward API: a fixed name, or metadata.labels['KEY'] and
// metadata.annotations['KEY'].
bool is_pod_field_path(std::string_view text);

// A metadata field a projected downward-API volume can carry.
bool is_projected_field_path(std::string_view text);

// A key the cluster connector writes itself or that changes the pods' security profile.
bool is_reserved_annotation(std::string_view key);

// True when the text holds a character with the Unicode White_Space property.
bool has_white_space(std::string_view text);

}  // namespace ov::workload

namespace ov::file {

// At most 4096 cookie octets of RFC 6265 (visible ASCII but '"', ',', ';' and '\').
bool is_cookie_value(std::string_view text);

}  // namespace ov::file
