// A revision archive through the reader: the first byte's low bit has the rest gzip-compressed
// here first (so the tar reader sees whole gzip streams), the second sets the size limit. What
// is read holds only spec paths, none below another file's, and no more content than the limit.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/commands/workcopy/revisions.hpp"
#include "ov/spec/loader.hpp"
#include "property.hpp"

namespace {

std::string gzip(std::string_view bytes) {
  z_stream stream{};
  fuzz::require(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK,
                "zlib starts");
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  fuzz::require(rc == Z_STREAM_END, "zlib compresses");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view rest = fuzz::text_of(data + 2, size - 2);
  const std::int64_t limit = std::int64_t{1} << (data[1] % 24);
  const std::string bytes = (data[0] & 1) ? gzip(rest) : std::string(rest);
  const auto tree = ov::workcopy::read_archive(bytes, limit);
  if (!tree) return 0;
  std::int64_t total = 0;
  for (const auto& [path, content] : *tree) {
    fuzz::require(ov::spec::is_spec_path(path), "an archive path is a spec path", path);
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      fuzz::require(!tree->contains(path.substr(0, slash)), "no file lies below another", path);
    total += static_cast<std::int64_t>(content.size());
  }
  fuzz::require(total <= limit, "an archive's content stays under the limit");
  return 0;
}
