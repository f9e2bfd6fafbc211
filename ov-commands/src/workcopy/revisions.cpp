#include "ov/commands/workcopy/revisions.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::workcopy {

namespace {

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

Error archive_failure(archive* a) {
  const char* text = archive_error_string(a);
  return Error::facility(text ? text : "the archive cannot be read");
}

Error too_large(std::int64_t limit) {
  return Error::plain(fmt::format("archive is larger than {} bytes uncompressed", limit));
}

// The entry's path as text. A name whose bytes are not UTF-8 has no text of its own: read
// with replacements, two such names could become one file, so it is refused.
Result<std::string> entry_path(archive_entry* entry) {
  const char* utf8_name = archive_entry_pathname_utf8(entry);
  const char* raw_name = archive_entry_pathname(entry);
  const std::string_view name = utf8_name ? utf8_name : raw_name ? raw_name : "";
  if (!utf8::is_valid(name) || (raw_name && !utf8::is_valid(raw_name))) {
    const std::string shown = utf8::decode_lossy(raw_name ? raw_name : name);
    return fail_plain(
        fmt::format("archive contains a path that is not UTF-8 {}", ov::quoted(shown)));
  }
  return std::string(name);
}

Error other_size(const std::string& path, std::int64_t size) {
  return Error::plain(fmt::format(
      "archive contains the path {} with content other than the {} bytes its header gives",
      ov::quoted(path), size));
}

// The data of one regular entry, when it fits the `room` left under `limit`. What the header
// declares and what the reader yields both count before a byte is held: a sparse entry yields
// its holes as zeros without reading further in the stream, so the stream's size says nothing
// of the content it unfolds to. A file is taken only with the size its header gives it.
Result<std::string> read_entry_data(archive* a, archive_entry* entry, const std::string& path,
                                    std::int64_t room, std::int64_t limit) {
  const bool declared = archive_entry_size_is_set(entry) != 0;
  const std::int64_t size = archive_entry_size(entry);
  if (declared && size > room) return fail(too_large(limit));
  std::string data;
  char buffer[65536];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n < 0) return fail(archive_failure(a));
    if (n == 0) break;
    const std::int64_t taken = static_cast<std::int64_t>(data.size()) + n;
    if (taken > room) return fail(too_large(limit));
    if (declared && taken > size) return fail(other_size(path, size));
    data.append(buffer, static_cast<std::size_t>(n));
    if (archive_filter_bytes(a, 0) > limit) return fail(too_large(limit));
  }
  if (declared && static_cast<std::int64_t>(data.size()) != size)
    return fail(other_size(path, size));
  return data;
}

// A file whose path names another file as its folder: no tree on disk holds both.
Result<void> refuse_nested_files(const SpecTree& tree) {
  for (const auto& [path, bytes] : tree) {
    for (auto slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      if (tree.contains(folder)) {
        return fail_plain(fmt::format("archive contains the path {} below the file {}",
                                      ov::quoted(path), ov::quoted(folder)));
      }
    }
  }
  return {};
}

}  // namespace

Result<std::int64_t> latest_revision(CommandContext& ctx) {
  TRY_ASSIGN(const nlohmann::json answer,
             api::get(*ctx.transport, "/api/v1/spec/revisions/latest"));
  if (const auto n = output::exact_int64(output::member(answer, "revision"))) return *n;
  return fail_plain(fmt::format("no revision in {}", json::to_compact(answer)));
}

Result<SpecTree> download_revision(CommandContext& ctx, std::int64_t revision) {
  TRY_ASSIGN(
      const std::string bytes,
      api::get_bytes(*ctx.transport, fmt::format("/api/v1/spec/revisions/{}/archive", revision)));
  return read_archive(bytes);
}

Result<SpecTree> read_archive(std::string_view bytes, std::int64_t limit) {
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  if (!a) return fail_plain("the archive reader cannot start");
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail(archive_failure(a.get()));

  SpecTree tree;
  std::int64_t held = 0;  // content of the entries taken so far
  archive_entry* entry = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return fail(archive_failure(a.get()));
    // The filter is known once the first header was read; a plain tar is not a revision archive.
    if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP)
      return fail_plain("archive is not gzip-compressed");
    if (archive_filter_bytes(a.get(), 0) > limit) return fail(too_large(limit));
    // A hard link reads as a regular file that names its target and carries no data.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr)
      continue;
    TRY_ASSIGN(std::string path, entry_path(entry));
    if (!is_spec_path(path))
      return fail_plain(fmt::format("archive contains an invalid path {}", ov::quoted(path)));
    // Two entries of one path would leave one file where the archive holds two.
    if (tree.contains(path))
      return fail_plain(fmt::format("archive contains the path {} twice", ov::quoted(path)));
    TRY_ASSIGN(std::string data, read_entry_data(a.get(), entry, path, limit - held, limit));
    held += static_cast<std::int64_t>(data.size());
    tree.emplace(std::move(path), std::move(data));
  }
  if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP)
    return fail_plain("archive is not gzip-compressed");
  TRY(refuse_nested_files(tree));
  return tree;
}

}  // namespace ov::workcopy
