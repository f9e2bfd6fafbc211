#pragma once
// Spec revisions: the number of the latest one, and the file tree of one, which the API
// delivers as a gzip-compressed tar archive.

#include <cstdint>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/error.hpp"

namespace ov::workcopy {

// The largest archive content read, uncompressed.
inline constexpr std::int64_t archive_limit = std::int64_t{1} << 30;

// The "revision" of "/api/v1/spec/revisions/latest"; "no revision in {}" when it is no integer.
Result<std::int64_t> latest_revision(CommandContext& ctx);

// The tree of the revision's archive.
Result<SpecTree> download_revision(CommandContext& ctx, std::int64_t revision);

// The regular files of a gzip-compressed tar archive. Links, directories and other entries are
// skipped; a path failing the spec path rule fails with "archive contains an invalid path {}",
// one path twice with "archive contains the path {} twice", a path below another file's with
// "archive contains the path {} below the file {}". The files' content is bounded by `limit`
// as their headers declare it and as it is read, holes of sparse entries included, before it is
// held: more fails with "archive is larger than {} bytes uncompressed", as does a stream that
// unfolds to more. A file whose content read is not the size its header gives fails, naming it.
Result<SpecTree> read_archive(std::string_view bytes, std::int64_t limit = archive_limit);

}  // namespace ov::workcopy
