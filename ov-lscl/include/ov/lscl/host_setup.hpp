#pragma once
// The texts with which enrolment hands a Logstash host over to the platform: the managed block
// of logstash.yml and of the Logstash environment file, the configuration URL kept there, and
// the directories of managed pipelines. Texts in, texts out; the callers read and write files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/env_file.hpp"
#include "ov/core/error.hpp"

namespace ov::logstash {

// The managed blocks of a text, logstash.yml or the environment file alike: each from a line
// beginning "# BEGIN orvelle" to the next line beginning "# END orvelle", both whole with their
// line ends. Markers count only at the very start of a line; a second opening marker inside a
// block is one of its lines. Fails, naming the line of its opening marker, for a block that no
// closing marker ends before the text does: where the user removed or indented the closing line,
// replacing the block would take every line of the user's after it.
Result<std::vector<env_file::Span>> managed_blocks(std::string_view text);

// The text without its managed blocks (managed_blocks, and its failures); every kept line ends
// with one line feed.
Result<std::string> strip_managed_block(std::string_view text);

// Why a block to install is not exactly one managed block, its first line an opening marker, its
// last a closing one and no marker line between ("its last line does not begin with "# END
// orvelle""); none when it is one. Only such a block is removed whole by the next enrolment, so
// that the lines around it survive any number of them.
std::optional<std::string> managed_block_fault(std::string_view block);

// The block as it is installed: followed by the line end of its first line (LF, or CR LF) when
// its last line has none, so that a line added after it in the file stays a line of its own.
std::string with_final_line_end(std::string_view block);

// The new logstash.yml: the current text without its managed block, an empty line, then the
// settings block. Fails with a plain error when a top-level line sets one of the settings the
// platform owns, or holds a nested path: or config: map, and where managed_blocks fails.
Result<std::string> check_settings_yml(std::string_view current, std::string_view settings_block);

// The new environment file: the current text without its managed block and without the
// assignments to ORVELLE_CONFIG_URL, RUBYOPT or SSL_CERT_FILE (with or without "export ") that
// a version of systemd finds, whole as systemd reads them (env_file::assignments), then the
// block; every other byte is kept as it is. Fails, naming the line, where systemd would not read
// the result as the user's variables as before and the block's as written
// (env_file::with_managed_lines, which also tells the lines an older systemd reads now), and
// where managed_blocks fails.
Result<env_file::ManagedText> rewrite_env_file(std::string_view current,
                                               std::string_view env_block);

// The variable of the environment file that holds the configuration URL.
inline constexpr std::string_view config_url_variable = "ORVELLE_CONFIG_URL";

// The configuration URL that systemd reads from the environment file for Logstash
// (env_file::value_of ORVELLE_CONFIG_URL); it may be empty.
std::optional<std::string> env_config_url(std::string_view text);

// The directory name "ovl_…" of a path or URL ending in "/ovl_…/pipeline.conf".
std::optional<std::string> managed_pipeline_dir(std::string_view path);

}  // namespace ov::logstash
