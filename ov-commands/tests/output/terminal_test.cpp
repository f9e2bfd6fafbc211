// Texts from a server shown on a terminal: escaped in cells, key-value values, diagnostic lines
// and error lines; exact bytes when the stream is a file or a pipe.
#include "ov/commands/output/terminal.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"
#include "ov/commands/api_error.hpp"
#include "ov/commands/execute.hpp"
#include "ov/commands/output/diagnostic_lines.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"

namespace ov::output {
namespace {

using nlohmann::json;

// Host holding an escape sequence, BEL, CR LF and a right-to-left override: 25 characters raw.
const std::string kHost = "web\x1b]0;owned\x07\r\nfake  row\xe2\x80\xae";
constexpr Column kColumns[] = {{"HOST", "host"}, {"KIND", "kind"}};

TEST(TerminalOutput, TableCellsAreEscapedOnATerminalAndExactElsewhere) {
  const json items = json::array({{{"host", kHost}, {"kind", "telegraf"}}});
  {
    const ScopedTerminalStreams terminal(true, false);
    const std::string shown = "web\\u{1b}]0;owned\\u{7}\\r\\nfake  row\\u{202e}";
    EXPECT_EQ(render_list_table(items, kColumns),
              "HOST" + std::string(shown.size() - 4 + 2, ' ') + "KIND\n" + shown + "  telegraf\n");
  }
  const ScopedTerminalStreams pipe(false, true);
  EXPECT_EQ(render_list_table(items, kColumns),
            "HOST" + std::string(23, ' ') + "KIND\n" + kHost + "  telegraf\n");
}

// In key-value values a line feed and a tab stay raw while CR and other control characters are
// escaped; cell_text escapes a display_name too.
TEST(TerminalOutput, KeyValueValuesKeepTheirLineBreaks) {
  const KeyValueLine lines[] = {{"host", kHost}, {"note", "two\nlines\tand a tab"}};
  const ScopedTerminalStreams terminal(true, true);
  EXPECT_EQ(render_key_values(lines),
            "host: web\\u{1b}]0;owned\\u{7}\\r\nfake  row\\u{202e}\n"
            "note: two\nlines\tand a tab\n");
  EXPECT_EQ(cell_text(json{{"display_name", "\x1b[2J"}}), "\\u{1b}[2J");
}

// format_diagnostic follows standard output unless Stream::err is given, and print_error escapes
// the server's detail only when standard error is a terminal.
TEST(TerminalOutput, DiagnosticAndErrorLinesFollowTheirOwnStream) {
  Diagnostic d;
  d.code = "x.y";
  d.message = "bad\nerror: fake";
  {
    const ScopedTerminalStreams out_only(true, false);
    EXPECT_EQ(format_diagnostic(d), "error [syntax] bad\\nerror: fake (x.y)");
    EXPECT_EQ(format_diagnostic(d, Stream::err), "error [syntax] bad\nerror: fake (x.y)");
  }

  api::ApiResponse answer;
  answer.status = 404;
  answer.body = R"({"title":"Not Found","detail":"gone\r\nerror: fake\u001b[8m"})";
  const Error error = api::error_from_response(answer);
  for (const bool terminal : {true, false}) {
    const ScopedTerminalStreams streams(false, terminal);
    testing::CapturedContext c;
    lib::print_error(c.ctx, error);
    EXPECT_EQ(c.err, terminal ? "error: 404 gone\\r\\nerror: fake\\u{1b}[8m\n"
                              : "error: 404 gone\r\nerror: fake\x1b[8m\n");
  }
}

// print_done and write_err_line escape control and bidi characters but keep line feeds, while JSON
// output keeps the raw bytes.
TEST(TerminalOutput, LinesForPeopleAreEscapedAndJsonIsLeftAsItIs) {
  const ScopedTerminalStreams terminal(true, true);
  testing::CapturedContext c;
  ASSERT_TRUE(print_done(c.ctx, "deleted \x1b[2Jweb\nnext", nullptr));
  write_err_line(c.ctx, "state: \xe2\x80\xaerunning");
  EXPECT_EQ(c.out, "deleted \\u{1b}[2Jweb\nnext\n");
  EXPECT_EQ(c.err, "state: \\u{202e}running\n");

  testing::CapturedContext json_mode(/*json=*/true);
  ASSERT_TRUE(print_json(json_mode.ctx, json{{"host", "web\xe2\x80\xae"}}));
  EXPECT_EQ(json_mode.out, "{\n  \"host\": \"web\xe2\x80\xae\"\n}\n");
}

}  // namespace
}  // namespace ov::output
